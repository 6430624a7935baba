  // ---------------------------------------------------------------------------------------------
  // Find

  const SEARCH_DECORATIONS = {
    matchOverviewRuler: "#f6c343",
    activeMatchColorOverviewRuler: "#ff8c00",
    matchBackground: "#f6c34366",
    activeMatchBackground: "#ff8c00aa",
  };

  function openFind() {
    findbar.hidden = false;
    findInput.focus();
    findInput.select();
  }

  function doFind(backwards) {
    const pane = cur && cur.focus;
    const text = findInput.value;
    if (!pane || !text) return;
    const options = { caseSensitive: matchCase, decorations: SEARCH_DECORATIONS };
    if (backwards) pane.search.findPrevious(text, options);
    else pane.search.findNext(text, options);
  }

  function closeFind(clearHighlights) {
    findbar.hidden = true;
    const pane = cur && cur.focus;
    if (!pane) return;
    if (clearHighlights) pane.search.clearDecorations();
    focusPane(pane);
  }

  function wireFind() {
    findInput.addEventListener("input", () => doFind(false));
    findInput.addEventListener("keydown", (ev) => {
      if (ev.key === "Enter") {
        ev.preventDefault();
        doFind(ev.shiftKey);
      } else if (ev.key === "Escape") {
        closeFind(false);
      }
    });
    $("findNext").addEventListener("click", () => doFind(false));
    $("findPrev").addEventListener("click", () => doFind(true));
    $("findCase").addEventListener("click", (ev) => {
      matchCase = !matchCase;
      ev.currentTarget.classList.toggle("on", matchCase);
      ev.currentTarget.setAttribute("aria-pressed", String(matchCase));
      // The search add-on keeps the previous highlights when only the case option changes.
      const pane = cur && cur.focus;
      if (pane) pane.search.clearDecorations();
      doFind(false);
    });
    $("findClose").addEventListener("click", () => closeFind(true));
  }

  // ---------------------------------------------------------------------------------------------
  // Zoom

  function zoom(step) {
    const size = step === 0 ? DEFAULT_FONT_SIZE : clamp(Number(cfg.fontSize) + step, 8, 36);
    cfg.fontSize = size;
    saveSettings();
    for (const pane of allPanes()) pane.term.options.fontSize = size;
    tabs.forEach(layout);
  }

