  // ---------------------------------------------------------------------------------------------
  // Start

  function wireLayout() {
    window.addEventListener("resize", () => {
      if (cur) layout(cur);
    });
    if (typeof ResizeObserver === "function") {
      new ResizeObserver(() => {
        if (cur) layout(cur);
      }).observe(stage);
    }
  }

  function start() {
    listen("pty-data", onPtyData).catch(() => {});
    listen("pty-exit", onPtyExit).catch(() => {});
    wireTabStrip();
    wireFind();
    wireMenus();
    wireSettings();
    wireLayout();
    // On the way down: the terminal widget stops the keys it handles from bubbling any further.
    document.addEventListener("keydown", onDocumentKeyDown, true);
    $("app").hidden = false;
    applyChrome();
    call("pty_shells")
      .then(
        (result) => {
          shells = result && Array.isArray(result.shells) ? result.shells : [];
        },
        () => {
          shells = [];
        },
      )
      .then(() => {
        newTab("");
        callIgnoringFailure("tovik_app_ready");
      });
  }

  start();
