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
  const pieceLength = @CALL_PIECE_LENGTH@;
  // Our page script writes the ids first, so they can be read from a call that cannot be taken,
  // without parsing it, and the call still gets its answer.
  function refuse(detail, why) {
    const ids = exec.call(idsAtStart, detail.slice(0, 64));
    if (ids) post(stringify({ callback: +ids[1], error: +ids[2], key: key, refused: why }));
  }
  // A long call goes in pieces, each marked as one of more to come or as the last, one piece per
  // task of this page: the UI thread converts each message's text in one go, a few milliseconds
  // for a piece where a whole long call would hold it for hundreds, and between two pieces it is
  // free for everything else. Calls made meanwhile wait behind the pieces, in order. A surrogate
  // pair is never cut in two (JSON.stringify has escaped any lone one).
  const outbox = [];
  const later = setTimeout;
  const shift = Array.prototype.shift;
  const push = Array.prototype.push;
  let pumping = false;
  function pump() {
    while (outbox.length) {
      const message = shift.call(outbox);
      post(message);
      // After a piece, the next message waits for this page's next task.
      const mark = message.charCodeAt(0);
      if (mark === 0x1e || mark === 0x1f) return later(pump, 0);
    }
    pumping = false;
  }
  function postInPieces(text) {
    if (text.length <= pieceLength && !pumping) return post(text);
    let at = 0;
    while (text.length - at > pieceLength) {
      let end = at + pieceLength;
      const unit = text.charCodeAt(end - 1);
      if (unit >= 0xd800 && unit <= 0xdbff) end -= 1;
      push.call(outbox, "\u001e" + text.slice(at, end));
      at = end;
    }
    push.call(outbox, at === 0 ? text : "\u001f" + text.slice(at));
    if (!pumping) {
      pumping = true;
      pump();
    }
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
    // Writing it again can make it longer: a lone surrogate, one unit as the page sent it,
    // becomes a six-unit escape.
    if (text.length > maxCallLength) return refuse(detail, "oversized");
    postInPieces(text);
  }, true);
})();
