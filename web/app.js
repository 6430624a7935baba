// The terminal page. Until the full page lands it only reports that it is ready.
(function () {
  "use strict";
  const bridge = window.__TOVIK_INTERNALS__;
  if (!bridge) return;
  requestAnimationFrame(() => bridge.invoke("tovik_app_ready", {}).catch(() => {}));
})();
