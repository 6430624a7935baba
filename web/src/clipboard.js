  // ---------------------------------------------------------------------------------------------
  // Clipboard

  function copyText(text, quiet) {
    const clipboard = navigator.clipboard;
    if (!clipboard || typeof clipboard.writeText !== "function") {
      copyThroughDocument(text, quiet);
      return Promise.resolve();
    }
    return clipboard.writeText(text).then(
      () => {
        if (!quiet) toast(t("copied"));
      },
      () => copyThroughDocument(text, quiet),
    );
  }

  // The asynchronous clipboard is refused without a recent user gesture in some engines; the
  // old copy command still works from a selected text area.
  function copyThroughDocument(text, quiet) {
    const focused = document.activeElement;
    const area = document.createElement("textarea");
    area.value = text;
    area.setAttribute("readonly", "");
    area.style.position = "fixed";
    area.style.opacity = "0";
    document.body.appendChild(area);
    area.select();
    try {
      document.execCommand("copy");
      if (!quiet) toast(t("copied"));
    } catch (_) {
      // Nothing more to try.
    }
    area.remove();
    if (focused && typeof focused.focus === "function") focused.focus();
  }

  function copySelection(term, clearAfter) {
    if (!term.hasSelection()) return;
    copyText(term.getSelection(), false);
    if (clearAfter) term.clearSelection();
  }

  function pasteInto(pane) {
    const clipboard = navigator.clipboard;
    if (!clipboard || typeof clipboard.readText !== "function") return;
    clipboard.readText().then(
      (text) => {
        // WebKitGTK reads only text/plain through the asynchronous clipboard; owners that offer
        // just UTF8_STRING (xterm, xclip) come through the paste command instead.
        if (!text) text = pasteCommandText();
        if (pane.closed) return;
        if (text) pane.term.paste(text);
        pane.term.focus();
      },
      () => {},
    );
  }

  function pasteCommandText() {
    const area = document.createElement("textarea");
    area.style.position = "fixed";
    area.style.opacity = "0";
    document.body.appendChild(area);
    area.focus();
    let text = "";
    // The text is taken from the paste event and never inserted: the text area's editing takes
    // seconds per megabyte, and longer per byte the more there is.
    area.addEventListener("paste", (ev) => {
      const data = ev.clipboardData ? ev.clipboardData.getData("text/plain") : "";
      if (!data) return;
      text = data;
      ev.preventDefault();
    });
    try {
      if (document.execCommand("paste") && !text) text = area.value;
    } catch (_) {
      text = "";
    }
    area.remove();
    return text;
  }

  // A middle click pastes the primary selection, as X11 programs do. WebKitGTK's paste event of
  // a middle click carries the clipboard, not the selection it is about to insert; the widget
  // would paste that, and a multi-line clipboard would run lines that nobody selected. The text
  // the engine then inserts into the widget's text area is the selection: that goes to the shell,
  // and nothing of it stays in the text area.
  function wireMiddleClickPaste(pane) {
    const el = pane.el;
    let middlePress = false;
    el.addEventListener("mousedown", (ev) => (middlePress = ev.button === 1), true);
    el.addEventListener("keydown", () => (middlePress = false), true);
    el.addEventListener(
      "paste",
      (ev) => {
        if (middlePress) ev.stopPropagation();
      },
      true,
    );
    el.addEventListener(
      "beforeinput",
      (ev) => {
        if (!middlePress || ev.inputType !== "insertFromPaste") return;
        middlePress = false;
        ev.preventDefault();
        ev.stopPropagation();
        const text = ev.data || (ev.dataTransfer ? ev.dataTransfer.getData("text/plain") : "");
        if (text && !pane.closed) pane.term.paste(text);
      },
      true,
    );
  }

  function onLinkActivated(_event, uri) {
    copyText(uri, true);
    toast(t("linkCopied"));
  }

  function onPaneContextMenu(ev, pane) {
    ev.preventDefault();
    focusPane(pane);
    if (cfg.rightPaste) pasteInto(pane);
    else paneMenu(pane, ev.clientX, ev.clientY);
  }

