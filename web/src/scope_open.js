// The terminal page: tabs of one to four panes, each pane a terminal widget wired to one shell
// session of the application. Opened as an ordinary web page (no bridge) it leaves the landing
// card alone and does nothing at all.
(function () {
  "use strict";

  const bridge = window.__TOVIK_INTERNALS__;
  if (!bridge || typeof bridge.invoke !== "function") return;

