  // ---------------------------------------------------------------------------------------------
  // Bridge

  function call(cmd, args) {
    return bridge.invoke(cmd, args === undefined ? {} : args);
  }

  function callIgnoringFailure(cmd, args) {
    call(cmd, args).catch(() => {});
  }

  function listen(name, handler) {
    const api = window.__TOVIK__;
    if (api && api.event && typeof api.event.listen === "function") {
      return Promise.resolve(api.event.listen(name, (event) => handler(event.payload)));
    }
    const callbackId = bridge.transformCallback((event) => handler(event.payload), false);
    return call("plugin:event|listen", { event: name, target: { kind: "Any" }, handler: callbackId });
  }

  function nextFrame() {
    return new Promise((resolve) => requestAnimationFrame(() => resolve()));
  }

