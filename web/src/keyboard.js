  // ---------------------------------------------------------------------------------------------
  // Keyboard

  // Returns the action for a terminal shortcut, or null for a key that belongs to the shell.
  function terminalShortcut(ev, pane) {
    const ctrl = ev.ctrlKey || ev.metaKey;
    const shift = ev.shiftKey;
    const alt = ev.altKey;
    const term = pane.term;
    // WebKitGTK reports Shift+Tab as the key "Unidentified" with the code "Tab"; everywhere else
    // keys go by their character, whatever the keyboard layout.
    const key = ev.key === "Unidentified" && ev.code === "Tab" ? "Tab" : ev.key.length === 1 ? ev.key.toLowerCase() : ev.key;

    if (ctrl && shift && key === "c") return () => copySelection(term, false);
    if (ctrl && shift && key === "v") return () => pasteInto(pane);
    if (ctrl && !shift && key === "v" && isWindowsPlatform()) return () => pasteInto(pane);
    if (ctrl && !shift && key === "c" && isWindowsPlatform() && term.hasSelection()) {
      return () => copySelection(term, true);
    }
    if (ctrl && shift && key === "t") return () => newTab("");
    if (ctrl && shift && key === "w") return () => closePane(pane);
    if (ctrl && shift && key === "f") return openFind;
    if (ctrl && key === "Tab") return () => cycleTab(shift ? -1 : 1);
    if (alt && shift && (key === "d" || key === "+" || key === "=")) return () => split("row");
    if (alt && shift && (key === "_" || key === "-")) return () => split("col");
    if (alt && ARROW_STEPS[key] && pane.tab.panes.length > 1) return () => movePaneFocus(ARROW_STEPS[key]);
    if (ctrl && (key === "=" || key === "+")) return () => zoom(1);
    if (ctrl && key === "-") return () => zoom(-1);
    if (ctrl && key === "0") return () => zoom(0);
    if (ctrl && key === ",") return openSettings;
    return null;
  }

  const ARROW_STEPS = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };

  function keyInTerminal(ev, pane) {
    if (ev.type !== "keydown") return true;
    const action = terminalShortcut(ev, pane);
    if (!action) return true;
    // The widget does not cancel keys that its handler refuses; left alone, the browser would
    // still type the character or hand the key (Ctrl+Tab) back to the toolkit.
    ev.preventDefault();
    action();
    return false;
  }

  function onDocumentKeyDown(ev) {
    if (ev.key === "Escape" && (!menuEl.hidden || !scrim.hidden)) {
      // The key closes what is open and goes no further: not to the shell of the pane that
      // gets the keyboard back.
      ev.preventDefault();
      ev.stopPropagation();
      if (!menuEl.hidden) closeMenu();
      if (!scrim.hidden) closeSettings();
      return;
    }
    const focused = document.activeElement;
    if (focused && /^(INPUT|SELECT|TEXTAREA)$/.test(focused.tagName)) return;
    const ctrl = ev.ctrlKey || ev.metaKey;
    if (ctrl && ev.shiftKey && ev.key.toLowerCase() === "t") {
      ev.preventDefault();
      newTab("");
    }
  }

