  // ---------------------------------------------------------------------------------------------
  // Settings sheet

  const SHORTCUTS = [
    ["k_newTab", "Ctrl+Shift+T"],
    ["k_closePane", "Ctrl+Shift+W"],
    ["k_nextTab", "Ctrl+Tab"],
    ["k_prevTab", "Ctrl+Shift+Tab"],
    ["k_copy", "Ctrl+Shift+C"],
    ["k_paste", "Ctrl+Shift+V"],
    ["k_find", "Ctrl+Shift+F"],
    ["k_splitRight", "Alt+Shift+D"],
    ["k_splitDown", "Alt+Shift+-"],
    ["k_focus", "Alt+←/→/↑/↓"],
    ["k_zoom", "Ctrl+= / Ctrl+- / Ctrl+0"],
    ["k_settings", "Ctrl+,"],
  ];

  function optionsHtml(options, selected) {
    return options
      .map(
        (option) =>
          '<option value="' + escapeHtml(option.value) + '"' + (option.value === selected ? " selected" : "") +
          ">" + escapeHtml(option.label) + "</option>",
      )
      .join("");
  }

  function rowHtml(labelKey, hintKey, id, control) {
    const hint = hintKey ? '<small class="hint">' + escapeHtml(t(hintKey)) + "</small>" : "";
    return (
      '<div class="srow"><label class="slabel" for="' + id + '"><span>' + escapeHtml(t(labelKey)) + "</span>" +
      hint + "</label>" + control + "</div>"
    );
  }

  function selectHtml(id, options, selected) {
    return '<select id="' + id + '">' + optionsHtml(options, selected) + "</select>";
  }

  function checkboxHtml(id, checked) {
    return '<input type="checkbox" class="switch" id="' + id + '"' + (checked ? " checked" : "") + ">";
  }

  function numberHtml(id, value, min, max, step) {
    return (
      '<input type="number" id="' + id + '" min="' + min + '" max="' + max + '"' +
      (step ? ' step="' + step + '"' : "") + ' value="' + escapeHtml(value) + '">'
    );
  }

  function sectionHtml(titleKey, body) {
    return '<section><h3>' + escapeHtml(t(titleKey)) + "</h3>" + body + "</section>";
  }

  function versionText() {
    const meta = document.querySelector('meta[name="tovik-version"]');
    const version = meta ? meta.getAttribute("content") || "" : "";
    if (lang !== "fa" || !version) return version;
    const digits = (part) => Number(part).toLocaleString(LOCALES.fa, { useGrouping: false });
    return version.split(".").map(digits).join("٫");
  }

  function settingsHtml() {
    const shellOptions = shells.map((entry) => ({ value: entry.path, label: shellLabel(entry) }));
    const storedShell = cfg.shell || (shells[0] && shells[0].path) || "";
    const languages = Object.keys(LANGUAGE_NAMES).map((code) => ({ value: code, label: LANGUAGE_NAMES[code] }));
    const themes = ["system", "light", "dark"].map((value) => ({ value: value, label: t("th_" + value) }));
    const schemes = Object.keys(SCHEMES).map((key) => ({ value: key, label: SCHEMES[key].name }));
    const cursors = ["bar", "block", "underline"].map((value) => ({ value: value, label: t("cur_" + value) }));
    const shortcuts = SHORTCUTS.map(
      (entry) => "<dt>" + escapeHtml(t(entry[0])) + '</dt><dd dir="ltr">' + escapeHtml(entry[1]) + "</dd>",
    ).join("");

    return (
      '<h2 id="sheetTitle">' + escapeHtml(t("settings")) + "</h2>" +
      '<div class="sbody">' +
      sectionHtml(
        "general",
        rowHtml("defaultShell", "defaultShellHint", "sShell", selectHtml("sShell", shellOptions, storedShell)) +
          rowHtml("language", "languageHint", "sLang", selectHtml("sLang", languages, lang)),
      ) +
      sectionHtml(
        "appearance",
        rowHtml("theme", "themeHint", "sTheme", selectHtml("sTheme", themes, cfg.theme)) +
          rowHtml("scheme", "schemeHint", "sScheme", selectHtml("sScheme", schemes, cfg.scheme)) +
          rowHtml("font", "fontHint", "sFont", selectHtml("sFont", FONT_OPTIONS, cfg.font)) +
          rowHtml("fontSize", null, "sSize", numberHtml("sSize", cfg.fontSize, 8, 36)) +
          rowHtml("cursor", "cursorHint", "sCursor", selectHtml("sCursor", cursors, cfg.cursor)) +
          rowHtml("blink", null, "sBlink", checkboxHtml("sBlink", cfg.blink)),
      ) +
      sectionHtml(
        "behaviour",
        rowHtml("scrollback", "scrollbackHint", "sScroll", numberHtml("sScroll", cfg.scrollback, 1000, 100000, 1000)) +
          rowHtml("copyOnSelect", "copyOnSelectHint", "sCopySel", checkboxHtml("sCopySel", cfg.copyOnSelect)) +
          rowHtml("rightPaste", "rightPasteHint", "sRight", checkboxHtml("sRight", cfg.rightPaste)) +
          rowHtml("bell", "bellHint", "sBell", checkboxHtml("sBell", cfg.bell)),
      ) +
      sectionHtml("keys", '<dl class="keys">' + shortcuts + "</dl>") +
      sectionHtml(
        "about",
        '<p class="about">' + escapeHtml(t("aboutBody")) + "<br>" + escapeHtml(t("version")) + " " +
          '<span class="ver">' + escapeHtml(versionText()) + "</span></p>",
      ) +
      "</div>" +
      '<footer><button type="button" id="sCancel">' + escapeHtml(t("cancel")) + "</button>" +
      '<button type="button" id="sSave" class="primary">' + escapeHtml(t("save")) + "</button></footer>"
    );
  }

  function openSettings() {
    hideMenu();
    sheet.innerHTML = settingsHtml();
    sheet.setAttribute("aria-labelledby", "sheetTitle");
    scrim.hidden = false;
    $("sCancel").addEventListener("click", closeSettings);
    $("sSave").addEventListener("click", saveSheet);
    // The sheet takes the keyboard, so that typing while it is open does not reach a shell.
    sheet.tabIndex = -1;
    sheet.focus();
  }

  function closeSettings() {
    scrim.hidden = true;
    sheet.innerHTML = "";
    if (cur && cur.focus) focusPane(cur.focus);
  }

  function saveSheet() {
    const value = (id) => $(id).value;
    const checked = (id) => $(id).checked;
    cfg.shell = value("sShell");
    cfg.theme = value("sTheme");
    cfg.scheme = value("sScheme");
    cfg.font = value("sFont");
    cfg.cursor = value("sCursor");
    cfg.blink = checked("sBlink");
    cfg.copyOnSelect = checked("sCopySel");
    cfg.rightPaste = checked("sRight");
    cfg.bell = checked("sBell");
    cfg.fontSize = clamp(Number(value("sSize")) || DEFAULT_FONT_SIZE, 8, 36);
    cfg.scrollback = historySize(value("sScroll"));
    const chosen = value("sLang");
    if (chosen !== lang) {
      lang = chosen;
      cfg.lang = chosen;
    }
    saveSettings();
    applyChrome();

    const options = termOptions();
    for (const pane of allPanes()) {
      for (const name of ["fontFamily", "fontSize", "cursorStyle", "cursorBlink", "scrollback", "theme"]) {
        pane.term.options[name] = options[name];
      }
      pane.el.style.setProperty("--term-bg", options.theme.background);
    }
    tabs.forEach(layout);
    renderTabs();
    closeSettings();
  }

  function wireSettings() {
    $("settingsBtn").addEventListener("click", openSettings);
    scrim.addEventListener("click", (ev) => {
      if (ev.target === scrim) closeSettings();
    });
  }

