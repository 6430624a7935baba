// Runs in the bridge's own script world, in the top frame only. Page scripts share the DOM with
// this world but none of its variables, so the invoke key below is out of their reach; they ask
// for a call by dispatching a request event, and this listener adds the key and posts it.
(function () {
  "use strict";
  const key = "@INVOKE_KEY@";
  const channel = window.webkit.messageHandlers.@CHANNEL@;
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const exec = RegExp.prototype.exec;
  const idsAtStart = /^\{"callback":(\d+),"error":(\d+)[,}]/;
  const maxCallLength = @MAX_CALL_LENGTH@;
  // Our page script writes the ids first, so they can be read from a call that cannot be taken,
  // without parsing it, and the call still gets its answer.
  function refuse(detail, why) {
    const ids = exec.call(idsAtStart, detail.slice(0, 64));
    if (ids) post(stringify({ callback: +ids[1], error: +ids[2], key: key, refused: why }));
  }
  document.addEventListener("@REQUEST_EVENT@", function (event) {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    // Refused here, before the engine copies it into a message that the UI thread decodes.
    if (detail.length > maxCallLength) return refuse(detail, "oversized");
    let text;
    try {
      const call = parse(detail);
      if (call === null || typeof call !== "object") return;
      call.key = key;
      text = stringify(call);
    } catch (_) {
      // Not JSON, or nested deeper than the engine reads or writes.
      return refuse(detail, "unreadable");
    }
    post(text);
  }, true);
})();
