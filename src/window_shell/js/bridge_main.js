// The page API in the page's own world: invoke, callbacks and event listening. Answers come back
// as calls to runCallback, made by the shell.
(function () {
  "use strict";
  if (window.__TOVIK_INTERNALS__) return;
  const callbacks = new Map();
  let nextId = 1;
  const dispatch = document.dispatchEvent.bind(document);
  const stringify = JSON.stringify;

  function transformCallback(callback, once) {
    const id = nextId++;
    callbacks.set(id, { callback: callback, once: !!once });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  function runCallback(id, data) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.callback(data);
  }
  function toBase64(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }
  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      const callback = transformCallback(function (value) {
        callbacks.delete(error);
        resolve(value);
      }, true);
      const error = transformCallback(function (value) {
        callbacks.delete(callback);
        reject(value);
      }, true);
      // The ids first: the bridge script reads them from the start of a call too large to take.
      const call = { callback: callback, error: error, cmd: String(cmd) };
      if (args instanceof ArrayBuffer) call.bytes = toBase64(new Uint8Array(args));
      else if (ArrayBuffer.isView(args))
        call.bytes = toBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
      else call.payload = args === undefined ? {} : args;
      dispatch(new CustomEvent("@REQUEST_EVENT@", { detail: stringify(call) }));
    });
  }

  async function listen(event, handler) {
    const id = transformCallback(handler, false);
    const eventId = await invoke("plugin:event|listen", {
      event: event,
      target: { kind: "Any" },
      handler: id,
    });
    return function () {
      unregisterCallback(id);
      return invoke("plugin:event|unlisten", { event: event, eventId: eventId });
    };
  }

  Object.defineProperty(window, "__TOVIK_INTERNALS__", {
    value: Object.freeze({ invoke, transformCallback, unregisterCallback, runCallback }),
  });
  Object.defineProperty(window, "__TOVIK__", {
    value: Object.freeze({ core: Object.freeze({ invoke }), event: Object.freeze({ listen }) }),
  });
})();
