  // ---------------------------------------------------------------------------------------------
  // Tabs and panes

  function defaultShell() {
    return cfg.shell || (shells[0] && shells[0].path) || "";
  }

  function shellName(path) {
    const known = shells.find((entry) => entry.path === path);
    if (known) return shellLabel(known);
    return String(path || "").split(/[\\/]/).pop();
  }

  function tabTitle(tab) {
    if (tab.custom) return tab.custom;
    const pane = tab.focus || tab.panes[0];
    return (pane && paneTitle(pane)) || t("title");
  }

  // The shell's label is looked up each time rather than stored, so that tab titles follow a
  // change of the page language.
  function paneTitle(pane) {
    if (pane.title) return pane.title;
    return pane.shell ? shellName(pane.shell) : "";
  }

  function allPanes() {
    return tabs.flatMap((tab) => tab.panes);
  }

  function fitQuietly(pane) {
    try {
      pane.fit.fit();
    } catch (_) {
      // A hidden view has no size; the next layout fits again.
    }
  }

  function layout(tab) {
    requestAnimationFrame(() => tab.panes.forEach(fitQuietly));
  }

  function newTab(shell) {
    const el = document.createElement("div");
    el.className = "tabview";
    stage.appendChild(el);
    const tab = { id: ++seq, custom: "", el: el, dir: "row", panes: [], focus: null };
    tabs.push(tab);
    selectTab(tab);
    makePane(tab, shell);
    renderTabs();
    return tab;
  }

  function makePane(tab, shell) {
    const el = document.createElement("div");
    el.className = "pane";
    el.style.setProperty("--term-bg", schemeOf(cfg.scheme).colors.background);
    tab.el.appendChild(el);

    const term = new window.Terminal(termOptions());
    const fit = new window.FitAddon.FitAddon();
    const search = new window.SearchAddon.SearchAddon();
    term.loadAddon(fit);
    term.loadAddon(search);
    term.loadAddon(new window.WebLinksAddon.WebLinksAddon(onLinkActivated));
    term.open(el);

    const pane = {
      key: ++seq, el, term, fit, search, tab,
      pty: null, shell: null, dead: false, title: "", closed: false, input: null,
    };
    tab.panes.push(pane);
    drawLess(pane);
    parseBacklogInTurn(pane);

    el.addEventListener("mousedown", () => focusPane(pane));
    wireMiddleClickPaste(pane);
    // The keyboard focus can also arrive without a click (the Tab key, a restored focus); the
    // ring and the tab's record of its focused pane follow it either way.
    el.addEventListener("focusin", () => {
      if (!pane.closed) markFocus(pane);
    });
    el.addEventListener("contextmenu", (ev) => onPaneContextMenu(ev, pane));
    term.onData((data) => {
      if (pane.dead) closeDeadPane(pane);
      else if (pane.pty !== null) sendInput(pane, data);
    });
    term.onResize((size) => {
      if (pane.pty !== null) callIgnoringFailure("pty_resize", { id: pane.pty, cols: size.cols, rows: size.rows });
    });
    term.onTitleChange((title) => {
      pane.title = title;
      renderTabs();
    });
    term.onSelectionChange(() => {
      if (cfg.copyOnSelect && term.hasSelection()) copyText(term.getSelection(), true);
    });
    term.onBell(() => {
      if (!cfg.bell) return;
      const strip = tabStrip.querySelector('.tab[data-k="' + tab.id + '"]');
      if (strip) strip.animate([{ opacity: 1 }, { opacity: 0.35 }, { opacity: 1 }], { duration: 500 });
    });
    term.attachCustomKeyEventHandler((ev) => keyInTerminal(ev, pane));

    startSession(pane, shell || defaultShell());
    focusPane(pane);
    return pane;
  }

  // Resolves once the pane has a layout box. The main window may still be hidden when the first
  // pane is made, and a shell started at the widget's 80x24 draws its first prompt at that width.
  function paneHasSize(pane) {
    if (pane.el.clientWidth > 0 && pane.el.clientHeight > 0) return Promise.resolve();
    return new Promise((resolve) => {
      const observer = new ResizeObserver(() => {
        if (pane.el.clientWidth > 0 && pane.el.clientHeight > 0) {
          observer.disconnect();
          resolve();
        }
      });
      observer.observe(pane.el);
    });
  }

  async function startSession(pane, shell) {
    await nextFrame();
    await paneHasSize(pane);
    pane.tab.panes.forEach(fitQuietly);
    await nextFrame();
    if (pane.closed) return;
    const cols = pane.term.cols;
    const rows = pane.term.rows;
    let result;
    try {
      result = await call("pty_spawn", { shell: shell, cols: cols, rows: rows });
    } catch (error) {
      if (pane.closed) return;
      const text = error && error.message ? error.message : String(error);
      pane.term.write("\x1b[31m" + t("failed") + text + "\x1b[0m\r\n");
      pane.dead = true;
      renderTabs();
      return;
    }
    // The pane went away while its shell was starting: nothing will ever show that session.
    if (pane.closed) {
      callIgnoringFailure("pty_kill", { id: result.id });
      return;
    }
    pane.pty = result.id;
    pane.shell = result.shell;
    byPty.set(result.id, pane);
    renderTabs();
    // The widget may have been resized while the spawn was on its way; that size never reached
    // the session, since the pane had no id to send it with.
    if (pane.term.cols !== cols || pane.term.rows !== rows) {
      callIgnoringFailure("pty_resize", { id: pane.pty, cols: pane.term.cols, rows: pane.term.rows });
    }
    setTimeout(() => {
      if (!pane.closed) fitQuietly(pane);
    }, 30);
  }

  function split(dir) {
    const tab = cur;
    if (!tab) return;
    if (tab.panes.length === 1) {
      tab.dir = dir;
      tab.el.classList.toggle("col", dir === "col");
    }
    if (tab.panes.length >= 4) return;
    const shell = (tab.focus && tab.focus.shell) || defaultShell();
    makePane(tab, shell);
    layout(tab);
  }

  function endPaneSession(pane) {
    pane.closed = true;
    if (pane.pty !== null) {
      callIgnoringFailure("pty_kill", { id: pane.pty });
      byPty.delete(pane.pty);
    }
    try {
      pane.term.dispose();
    } catch (_) {
      // A widget that fails to tear down is dropped all the same.
    }
  }

  function closePane(pane) {
    if (pane.closed) return;
    const tab = pane.tab;
    endPaneSession(pane);
    pane.el.remove();
    tab.panes.splice(tab.panes.indexOf(pane), 1);
    if (tab.focus === pane) tab.focus = null;
    if (tab.panes.length === 0) {
      closeTab(tab);
      return;
    }
    layout(tab);
    focusPane(tab.panes[tab.panes.length - 1]);
    renderTabs();
  }

  // The key that closes a dead pane arrives inside the widget's own key handling; disposing the
  // widget there would pull it out from under the code that is still running.
  function closeDeadPane(pane) {
    setTimeout(() => closePane(pane), 0);
  }

  function closeTab(tab) {
    tab.panes.forEach(endPaneSession);
    tab.panes = [];
    const index = tabs.indexOf(tab);
    if (index < 0) return;
    tab.el.remove();
    tabs.splice(index, 1);
    if (tabs.length === 0) {
      cur = null;
      newTab("");
      return;
    }
    if (cur === tab) selectTab(tabs[Math.max(0, index - 1)]);
    renderTabs();
  }

  function selectTab(tab) {
    cur = tab;
    for (const other of tabs) other.el.classList.toggle("on", other === tab);
    renderTabs();
    layout(tab);
    if (tab.focus) {
      setTimeout(() => {
        if (cur === tab && tab.focus) focusPane(tab.focus);
      }, 0);
    }
  }

  function focusPane(pane) {
    markFocus(pane);
    pane.term.focus();
  }

  function markFocus(pane) {
    const tab = pane.tab;
    tab.focus = pane;
    const ringed = tab.panes.length > 1;
    for (const other of tab.panes) other.el.classList.toggle("focus", ringed && other === pane);
  }

  function renderTabs() {
    tabStrip.innerHTML = tabs
      .map((tab) => {
        const title = escapeHtml(tabTitle(tab));
        const dead = tab.panes.length > 0 && tab.panes.every((pane) => pane.dead);
        const classes = "tab" + (tab === cur ? " on" : "") + (dead ? " dead" : "");
        return (
          '<div class="' + classes + '" role="tab" aria-selected="' + (tab === cur) + '" data-k="' + tab.id +
          '" title="' + title + '"><span class="dot"></span><span class="ttl" dir="auto">' + title +
          '</span><span class="x" role="button" data-close="' + tab.id + '" title="' +
          escapeHtml(t("closeTab")) + '" aria-label="' + escapeHtml(t("closeTab")) + '">' + ICON_CROSS +
          "</span></div>"
        );
      })
      .join("");
    const on = tabStrip.querySelector(".tab.on");
    if (on) on.scrollIntoView({ block: "nearest", inline: "nearest" });
  }

  function tabById(id) {
    return tabs.find((tab) => String(tab.id) === String(id));
  }

  function cycleTab(step) {
    if (tabs.length < 2) return;
    const index = tabs.indexOf(cur);
    selectTab(tabs[(index + step + tabs.length) % tabs.length]);
  }

  function movePaneFocus(step) {
    const tab = cur;
    const index = tab.panes.indexOf(tab.focus);
    focusPane(tab.panes[(index + step + tab.panes.length) % tab.panes.length]);
  }

  const ICON_CROSS =
    '<svg viewBox="0 0 16 16" aria-hidden="true"><path d="M4 4l8 8M12 4l-8 8"/></svg>';

