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
  document.addEventListener("@REQUEST_EVENT@", function (event) {
    if (typeof event.detail !== "string") return;
    let call;
    try {
      call = parse(event.detail);
    } catch (_) {
      return;
    }
    if (call === null || typeof call !== "object") return;
    call.key = key;
    post(stringify(call));
  }, true);
})();
