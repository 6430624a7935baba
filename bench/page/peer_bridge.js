// Benchmark-only: the page bridge of the usual web-terminal stack, so that the terminal page runs
// unchanged in Chromium (the peer) and in the minimal WebKitGTK program (the limit). Each session
// is one WebSocket to bench/peer/pty_server.mjs carrying the pseudo terminal's bytes both ways as
// text frames, as node-pty gives them; spawn, resize and the benchmark's reports go over one
// control socket.
//
// Set before this runs: window.__BENCH_WS, the server's ws:// address.
(function () {
  "use strict";
  const base = window.__BENCH_WS;
  const callbacks = new Map();
  let nextId = 1;
  const listeners = new Map(); // event name -> [{handler, eventId}]
  let nextEventId = 1;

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
  function emit(event, payload) {
    const list = listeners.get(event);
    if (!list) return;
    for (const entry of list) runCallback(entry.handler, { event: event, id: entry.eventId, payload: payload });
  }

  // The control socket: requests are answered by sequence number.
  const control = new WebSocket(base + "/control");
  const controlOpen = new Promise((resolve) => control.addEventListener("open", resolve));
  const answers = new Map();
  let nextSeq = 1;
  control.addEventListener("message", (message) => {
    const answer = JSON.parse(message.data);
    const waiting = answers.get(answer.seq);
    if (!waiting) return;
    answers.delete(answer.seq);
    waiting(answer);
  });
  async function request(body) {
    await controlOpen;
    const seq = nextSeq++;
    return new Promise((resolve) => {
      answers.set(seq, resolve);
      control.send(JSON.stringify(Object.assign({ seq: seq }, body)));
    });
  }
  window.__BENCH_REPORT = (object) => request({ op: "report", report: object }).then((answer) => answer.value);

  const sessions = new Map(); // id -> WebSocket
  let nextSession = 1;
  function spawn(args) {
    const id = nextSession++;
    const query = "?id=" + id + "&cols=" + args.cols + "&rows=" + args.rows + "&shell=" + encodeURIComponent(args.shell || "/bin/sh");
    const socket = new WebSocket(base + "/pty" + query);
    sessions.set(id, socket);
    return new Promise((resolve, reject) => {
      socket.addEventListener("open", () => resolve({ id: id, shell: args.shell || "/bin/sh" }), { once: true });
      socket.addEventListener("error", () => reject("could not reach the pty server"), { once: true });
      socket.addEventListener("message", (message) => emit("pty-data", { id: id, data: message.data }));
      socket.addEventListener("close", () => {
        sessions.delete(id);
        emit("pty-exit", { id: id });
      });
    });
  }

  async function invoke(cmd, args) {
    args = args || {};
    switch (cmd) {
      case "plugin:event|listen": {
        const eventId = nextEventId++;
        if (!listeners.has(args.event)) listeners.set(args.event, []);
        listeners.get(args.event).push({ handler: args.handler, eventId: eventId });
        return eventId;
      }
      case "plugin:event|unlisten": {
        const list = listeners.get(args.event) || [];
        listeners.set(args.event, list.filter((entry) => entry.eventId !== args.eventId));
        return null;
      }
      case "pty_shells":
        return { shells: [{ id: "sh", name: "shell-sh", path: "/bin/sh" }] };
      case "pty_spawn":
        return spawn(args);
      case "pty_write": {
        const socket = sessions.get(args.id);
        if (socket) socket.send(args.data);
        return null;
      }
      case "pty_resize":
        request({ op: "resize", id: args.id, cols: args.cols, rows: args.rows });
        return null;
      case "pty_kill": {
        const socket = sessions.get(args.id);
        if (socket) socket.close();
        return null;
      }
      case "tovik_app_ready":
        request({ op: "report", report: { kind: "ready", epoch_ms: performance.timeOrigin + performance.now() } });
        return null;
      default:
        return null;
    }
  }

  async function listen(event, handler) {
    const id = transformCallback(handler, false);
    const eventId = await invoke("plugin:event|listen", { event: event, handler: id });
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
