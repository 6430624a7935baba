  // ---------------------------------------------------------------------------------------------
  // Menus and notices

  let menuItems = [];
  // The pane that had the keyboard when the menu opened: it gets it back when the menu is done.
  let menuReturnPane = null;
  // What had the keyboard as the menu opened: the pane, or the button that opened it (the shell
  // menu's chevron takes the keyboard with its click). Focus still there has not moved on.
  let menuOpenedFrom = null;

  function showMenu(items, x, y) {
    menuItems = items;
    menuReturnPane = (cur && cur.focus) || null;
    menuOpenedFrom = document.activeElement;
    menuEl.innerHTML = items
      .map((item, index) => {
        if (item === SEPARATOR) return '<hr role="separator">';
        const keys = item.keys ? '<span class="mk" dir="ltr">' + escapeHtml(item.keys) + "</span>" : "";
        return (
          '<button type="button" role="menuitem" data-i="' + index + '"><span class="ml">' +
          escapeHtml(item.label) + "</span>" + keys + "</button>"
        );
      })
      .join("");
    menuEl.hidden = false;
    const box = menuEl.getBoundingClientRect();
    const left = Math.max(4, Math.min(x, window.innerWidth - box.width - 6));
    const top = Math.max(4, Math.min(y, window.innerHeight - box.height - 6));
    menuEl.style.left = left + "px";
    menuEl.style.top = top + "px";
  }

  function hideMenu() {
    menuEl.hidden = true;
    menuItems = [];
  }

  // After an entry ran or the menu was dismissed from the keyboard: the keyboard goes back to
  // the pane that had it, unless the entry gave it to something else (a new pane, the find
  // bar, the settings sheet).
  function closeMenu() {
    hideMenu();
    const pane = menuReturnPane;
    const openedFrom = menuOpenedFrom;
    menuReturnPane = null;
    menuOpenedFrom = null;
    const active = document.activeElement;
    const movedElsewhere =
      active && active !== document.body && active !== openedFrom && !menuEl.contains(active);
    if (pane && !pane.closed && !movedElsewhere) focusPane(pane);
  }

  const SEPARATOR = { separator: true };

  function paneMenu(pane, x, y) {
    const term = pane.term;
    showMenu(
      [
        { label: t("copy"), keys: "Ctrl+Shift+C", action: () => copySelection(term, false) },
        { label: t("paste"), keys: "Ctrl+Shift+V", action: () => pasteInto(pane) },
        { label: t("selectAll"), action: () => term.selectAll() },
        { label: t("find"), keys: "Ctrl+Shift+F", action: openFind },
        SEPARATOR,
        { label: t("splitRight"), keys: "Alt+Shift+D", action: () => split("row") },
        { label: t("splitDown"), keys: "Alt+Shift+-", action: () => split("col") },
        { label: t("clear"), action: () => term.clear() },
        { label: t("closePane"), keys: "Ctrl+Shift+W", action: () => closePane(pane) },
      ],
      x,
      y,
    );
  }

  function tabMenu(tab, x, y) {
    showMenu(
      [
        { label: t("rename"), action: () => renameTab(tab) },
        { label: t("duplicate"), action: () => newTab((tab.focus && tab.focus.shell) || "") },
        {
          label: t("splitRight"),
          action: () => {
            selectTab(tab);
            split("row");
          },
        },
        SEPARATOR,
        { label: t("closeTab"), action: () => closeTab(tab) },
      ],
      x,
      y,
    );
  }

  function renameTab(tab) {
    const answer = window.prompt(t("renamePrompt"), tabTitle(tab));
    if (answer === null) return;
    tab.custom = answer.trim();
    renderTabs();
  }

  function profilesMenu(button) {
    if (shells.length === 0) {
      toast(t("noShells"));
      return;
    }
    const items = shells.map((entry) => ({ label: shellLabel(entry), action: () => newTab(entry.path) }));
    items.push(SEPARATOR, { label: t("settings"), keys: "Ctrl+,", action: openSettings });
    const box = button.getBoundingClientRect();
    showMenu(items, box.left, box.bottom + 4);
  }

  function toast(text) {
    toastEl.textContent = text;
    toastEl.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => {
      toastEl.hidden = true;
    }, 3200);
  }

  function wireMenus() {
    menuEl.addEventListener("click", (ev) => {
      const button = ev.target.closest("button[data-i]");
      if (!button) return;
      const item = menuItems[Number(button.getAttribute("data-i"))];
      hideMenu();
      if (item && item.action) item.action();
      closeMenu();
    });
    // Listened for on the way down, and on the press rather than the click: the terminal widget
    // keeps mouse events inside itself, so a click into a pane never reaches the document.
    document.addEventListener(
      "mousedown",
      (ev) => {
        if (!menuEl.hidden && !menuEl.contains(ev.target)) hideMenu();
      },
      true,
    );
    menuEl.addEventListener("contextmenu", (ev) => ev.preventDefault());
  }

