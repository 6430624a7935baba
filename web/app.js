// The terminal page: tabs of one to four panes, each pane a terminal widget wired to one shell
// session of the application. Opened as an ordinary web page (no bridge) it leaves the landing
// card alone and does nothing at all.
(function () {
  "use strict";

  const bridge = window.__TOVIK_INTERNALS__;
  if (!bridge || typeof bridge.invoke !== "function") return;

  // ---------------------------------------------------------------------------------------------
  // Texts

  // Every table has the same keys in the same order; English is the fallback of the other two.
  const TEXTS = {
    fa: {
      title: "پایانه",
      newTab: "زبانهٔ تازه",
      profiles: "گزینشِ پوسته",
      settings: "تنظیمات",
      close: "بستن",
      matchCase: "حساس به بزرگی و کوچکیِ حروف",
      findPrev: "پیشین",
      findNext: "پسین",
      find: "جست‌وجو در خروجی",
      copy: "رونوشت",
      paste: "چسباندن",
      selectAll: "گزینشِ همه",
      splitRight: "تقسیمِ پنجره به کنار",
      splitDown: "تقسیمِ پنجره به پایین",
      closePane: "بستنِ پنجره",
      clear: "پاک‌کردنِ صفحه",
      closeTab: "بستنِ زبانه",
      duplicate: "زبانهٔ همانند",
      rename: "تغییرِ نامِ زبانه",
      zoomIn: "بزرگ‌نمایی",
      zoomOut: "کوچک‌نمایی",
      zoomReset: "بازگشت به اندازهٔ اصلی",
      exited: "کارِ پوسته پایان یافت — برای بستن کلیدی بزنید، یا «زبانهٔ تازه» را بزنید.",
      failed: "پوسته باز نشد: ",
      copied: "رونوشت برداشته شد.",
      linkCopied: "نشانی رونوشت شد (این برنامه بی اینترنت کار میکند و مرورگری باز نمیکند).",
      noShells: "هیچ پوستهای یافت نشد.",
      general: "همگانی",
      appearance: "نما",
      behaviour: "رفتار",
      keys: "میان‌برهای صفحه‌کلید",
      about: "دربارهٔ پایانه",
      defaultShell: "نمایهٔ پیش‌فرض",
      defaultShellHint: "زبانهٔ تازه با این پوسته باز می‌شود",
      language: "زبان",
      languageHint: "زبانِ برنامه",
      theme: "رنگ‌بندیِ برنامه",
      themeHint: "روشن، تیره یا همانندِ سیستم",
      th_system: "پیروی از سیستم",
      th_light: "روشن",
      th_dark: "تیره",
      scheme: "طرحِ رنگ",
      schemeHint: "رنگِ زمینه و نوشته درونِ پایانه",
      font: "قلم",
      fontHint: "قلمِ هم‌پهنا برای خروجی",
      fontSize: "اندازهٔ قلم",
      cursor: "شکلِ نشانگر",
      cursorHint: "شکلِ نشانگرِ متن",
      cur_block: "چهارگوشِ پر",
      cur_bar: "خطِ عمودی",
      cur_underline: "زیرخط",
      blink: "چشمک‌زدنِ نشانگر",
      scrollback: "اندازهٔ تاریخچه",
      scrollbackHint: "شمارِ خط‌هایِ نگه‌داشته از خروجی",
      copyOnSelect: "رونوشت با گزینش",
      copyOnSelectHint: "گزینشِ متن با موشواره از آن رونوشت برمی‌دارد",
      rightPaste: "چسباندن با کلیکِ راست",
      rightPasteHint: "کلیکِ راست به‌جایِ بازکردنِ منو می‌چسباند",
      bell: "زنگ",
      bellHint: "با زنگِ پوسته، زبانه چشمک می‌زند",
      save: "ذخیره",
      cancel: "انصراف",
      aboutBody:
        "پایانهٔ تاویک پوستههایِ همین رایانه را بی اینترنت و بی ورود اجرا میکند و هیچ دادهای بیرون نمیفرستد. پروانههایِ نرمافزارهایِ آزادِ بهکاررفته همراهِ برنامه است.",
      version: "نگارش",
      k_newTab: "زبانهٔ تازه",
      k_closePane: "بستنِ پنجره",
      k_nextTab: "زبانهٔ پسین",
      k_prevTab: "زبانهٔ پیشین",
      k_copy: "رونوشت",
      k_paste: "چسباندن",
      k_find: "جست‌وجو",
      k_splitRight: "تقسیم به کنار",
      k_splitDown: "تقسیم به پایین",
      k_focus: "جابه‌جایی میانِ پنجره‌ها",
      k_zoom: "بزرگ‌نمایی / کوچک‌نمایی / اندازهٔ اصلی",
      k_settings: "تنظیمات",
      renamePrompt: "نامِ تازهٔ زبانه",
    },
    en: {
      title: "Terminal",
      newTab: "New tab",
      profiles: "Choose a shell",
      settings: "Settings",
      close: "Close",
      matchCase: "Match case",
      findPrev: "Previous",
      findNext: "Next",
      find: "Find in output",
      copy: "Copy",
      paste: "Paste",
      selectAll: "Select all",
      splitRight: "Split pane right",
      splitDown: "Split pane down",
      closePane: "Close pane",
      clear: "Clear screen",
      closeTab: "Close tab",
      duplicate: "Duplicate tab",
      rename: "Rename tab",
      zoomIn: "Zoom in",
      zoomOut: "Zoom out",
      zoomReset: "Reset zoom",
      exited: "The shell has ended — press any key to close, or open a new tab.",
      failed: "Could not start the shell: ",
      copied: "Copied.",
      linkCopied: "Link copied (this app works offline and does not open a browser).",
      noShells: "No shell found.",
      general: "General",
      appearance: "Appearance",
      behaviour: "Behaviour",
      keys: "Keyboard shortcuts",
      about: "About Terminal",
      defaultShell: "Default profile",
      defaultShellHint: "A new tab opens this shell",
      language: "Language",
      languageHint: "Language of the app",
      theme: "App theme",
      themeHint: "Light, dark or like the system",
      th_system: "Use system setting",
      th_light: "Light",
      th_dark: "Dark",
      scheme: "Colour scheme",
      schemeHint: "Background and text colours inside the terminal",
      font: "Font face",
      fontHint: "Monospace font for the output",
      fontSize: "Font size",
      cursor: "Cursor shape",
      cursorHint: "Shape of the text cursor",
      cur_block: "Filled box",
      cur_bar: "Vertical bar",
      cur_underline: "Underscore",
      blink: "Cursor blinks",
      scrollback: "History size",
      scrollbackHint: "Lines of output kept",
      copyOnSelect: "Copy on select",
      copyOnSelectHint: "Selecting text with the mouse copies it",
      rightPaste: "Right-click pastes",
      rightPasteHint: "Right-click pastes instead of opening the menu",
      bell: "Bell",
      bellHint: "Flash the tab when the shell rings",
      save: "Save",
      cancel: "Cancel",
      aboutBody:
        "Tovik Terminal runs the shells of this computer with no internet and no sign-in; nothing is ever sent anywhere. Open-source licences are included with the app.",
      version: "Version",
      k_newTab: "New tab",
      k_closePane: "Close pane",
      k_nextTab: "Next tab",
      k_prevTab: "Previous tab",
      k_copy: "Copy",
      k_paste: "Paste",
      k_find: "Find",
      k_splitRight: "Split right",
      k_splitDown: "Split down",
      k_focus: "Move between panes",
      k_zoom: "Zoom in / out / reset",
      k_settings: "Settings",
      renamePrompt: "New tab name",
    },
    de: {
      title: "Terminal",
      newTab: "Neue Registerkarte",
      profiles: "Shell wählen",
      settings: "Einstellungen",
      close: "Schließen",
      matchCase: "Groß-/Kleinschreibung",
      findPrev: "Zurück",
      findNext: "Weiter",
      find: "In der Ausgabe suchen",
      copy: "Kopieren",
      paste: "Einfügen",
      selectAll: "Alles auswählen",
      splitRight: "Bereich rechts teilen",
      splitDown: "Bereich unten teilen",
      closePane: "Bereich schließen",
      clear: "Bildschirm leeren",
      closeTab: "Registerkarte schließen",
      duplicate: "Registerkarte duplizieren",
      rename: "Registerkarte umbenennen",
      zoomIn: "Vergrößern",
      zoomOut: "Verkleinern",
      zoomReset: "Zoom zurücksetzen",
      exited: "Die Shell wurde beendet – eine Taste schließt, oder neue Registerkarte öffnen.",
      failed: "Shell konnte nicht gestartet werden: ",
      copied: "Kopiert.",
      linkCopied: "Link kopiert (diese App arbeitet offline und öffnet keinen Browser).",
      noShells: "Keine Shell gefunden.",
      general: "Allgemein",
      appearance: "Darstellung",
      behaviour: "Verhalten",
      keys: "Tastenkürzel",
      about: "Über Terminal",
      defaultShell: "Standardprofil",
      defaultShellHint: "Eine neue Registerkarte öffnet diese Shell",
      language: "Sprache",
      languageHint: "Sprache der App",
      theme: "App-Design",
      themeHint: "Hell, dunkel oder wie das System",
      th_system: "Systemeinstellung",
      th_light: "Hell",
      th_dark: "Dunkel",
      scheme: "Farbschema",
      schemeHint: "Hintergrund- und Textfarben im Terminal",
      font: "Schriftart",
      fontHint: "Schrift mit fester Zeichenbreite für die Ausgabe",
      fontSize: "Schriftgröße",
      cursor: "Cursorform",
      cursorHint: "Form des Textcursors",
      cur_block: "Block",
      cur_bar: "Senkrechter Strich",
      cur_underline: "Unterstrich",
      blink: "Cursor blinkt",
      scrollback: "Verlaufsgröße",
      scrollbackHint: "Behaltene Zeilen der Ausgabe",
      copyOnSelect: "Beim Markieren kopieren",
      copyOnSelectHint: "Mit der Maus markierter Text wird kopiert",
      rightPaste: "Rechtsklick fügt ein",
      rightPasteHint: "Rechtsklick fügt ein, statt das Menü zu öffnen",
      bell: "Glocke",
      bellHint: "Die Registerkarte blinkt, wenn die Shell klingelt",
      save: "Speichern",
      cancel: "Abbrechen",
      aboutBody:
        "Das Tovik-Terminal führt die Shells dieses Computers ohne Internet und ohne Anmeldung aus; nichts wird gesendet. Die Open-Source-Lizenzen liegen der App bei.",
      version: "Version",
      k_newTab: "Neue Registerkarte",
      k_closePane: "Bereich schließen",
      k_nextTab: "Nächste Registerkarte",
      k_prevTab: "Vorherige Registerkarte",
      k_copy: "Kopieren",
      k_paste: "Einfügen",
      k_find: "Suchen",
      k_splitRight: "Rechts teilen",
      k_splitDown: "Unten teilen",
      k_focus: "Zwischen Bereichen wechseln",
      k_zoom: "Vergrößern / Verkleinern / Zurücksetzen",
      k_settings: "Einstellungen",
      renamePrompt: "Neuer Name der Registerkarte",
    },
  };

  // Labels of the shell names that pty_shells answers with: the Windows table and the Linux one.
  const SHELL_WORDS = {
    fa: {
      "shell-ps": "پوستهٔ پیشرفتهٔ ویندوز",
      "shell-ps7": "پوستهٔ پیشرفتهٔ ویندوز (نگارشِ تازه)",
      "shell-cmd": "خطِ فرمانِ ویندوز",
      "shell-wsl": "لینوکس درونِ ویندوز",
      "shell-gitbash": "پوستهٔ گیت",
      "shell-login": "پوستهٔ ورودِ کاربر",
      "shell-bash": "پوستهٔ Bash",
      "shell-zsh": "پوستهٔ Zsh",
      "shell-fish": "پوستهٔ Fish",
      "shell-pwsh": "پوستهٔ پیشرفته (PowerShell)",
      "shell-sh": "پوستهٔ سادهٔ sh",
    },
    en: {
      "shell-ps": "Windows shell (advanced)",
      "shell-ps7": "Windows shell (advanced, new)",
      "shell-cmd": "Windows command line",
      "shell-wsl": "Linux inside Windows",
      "shell-gitbash": "Git shell",
      "shell-login": "Login shell",
      "shell-bash": "Bash",
      "shell-zsh": "Zsh",
      "shell-fish": "Fish",
      "shell-pwsh": "Advanced shell (PowerShell)",
      "shell-sh": "Basic shell (sh)",
    },
    de: {
      "shell-ps": "Windows-Shell (erweitert)",
      "shell-ps7": "Windows-Shell (erweitert, neu)",
      "shell-cmd": "Windows-Befehlszeile",
      "shell-wsl": "Linux in Windows",
      "shell-gitbash": "Git-Shell",
      "shell-login": "Anmelde-Shell",
      "shell-bash": "Bash",
      "shell-zsh": "Zsh",
      "shell-fish": "Fish",
      "shell-pwsh": "Erweiterte Shell (PowerShell)",
      "shell-sh": "Einfache Shell (sh)",
    },
  };

  const LANGUAGE_NAMES = { fa: "فارسی", en: "English", de: "Deutsch" };
  const LOCALES = { fa: "fa-IR", en: "en-GB", de: "de-CH" };

  function has(table, key) {
    return !!table && Object.prototype.hasOwnProperty.call(table, key);
  }

  function t(key) {
    if (has(TEXTS[lang], key)) return TEXTS[lang][key];
    if (has(TEXTS.en, key)) return TEXTS.en[key];
    return key;
  }

  function shellLabel(entry) {
    const words = SHELL_WORDS[lang] || SHELL_WORDS.en;
    return has(words, entry.name) ? words[entry.name] : String(entry.name);
  }

  function escapeHtml(value) {
    return String(value).replace(/[&<>"']/g, (c) => "&#" + c.charCodeAt(0) + ";");
  }

  // ---------------------------------------------------------------------------------------------
  // Settings record and colour schemes

  const DEFAULT_FONT = '"Cascadia Mono", "Cascadia Code", Consolas, "DejaVu Sans Mono", "Ubuntu Mono", monospace';
  const DEFAULT_FONT_SIZE = 14;
  const DEFAULT_HISTORY = 10000;

  const DEF = {
    lang: null,
    theme: "system",
    scheme: "campbell",
    font: DEFAULT_FONT,
    fontSize: DEFAULT_FONT_SIZE,
    cursor: "bar",
    blink: true,
    scrollback: DEFAULT_HISTORY,
    copyOnSelect: false,
    rightPaste: false,
    bell: true,
    shell: "",
  };

  const FONT_OPTIONS = [
    { value: DEFAULT_FONT, label: "Cascadia Mono / Consolas" },
    { value: '"DejaVu Sans Mono", monospace', label: "DejaVu Sans Mono" },
    { value: '"Ubuntu Mono", monospace', label: "Ubuntu Mono" },
    { value: '"Courier New", monospace', label: "Courier New" },
    { value: "monospace", label: "monospace" },
  ];

  // Scheme display names are shown as they are in every page language.
  const SCHEMES = {
    campbell: {
      name: "شب",
      colors: {
        background: "#0c0c0c", foreground: "#cccccc", cursor: "#ffffff", selectionBackground: "#ffffff40",
        black: "#0c0c0c", red: "#c50f1f", green: "#13a10e", yellow: "#c19c00",
        blue: "#0037da", magenta: "#881798", cyan: "#3a96dd", white: "#cccccc",
        brightBlack: "#767676", brightRed: "#e74856", brightGreen: "#16c60c", brightYellow: "#f9f1a5",
        brightBlue: "#3b78ff", brightMagenta: "#b4009e", brightCyan: "#61d6d6", brightWhite: "#f2f2f2",
      },
    },
    onehalfdark: {
      name: "خاکستریِ تیره",
      colors: {
        background: "#282c34", foreground: "#dcdfe4", cursor: "#a3b3cc", selectionBackground: "#ffffff30",
        black: "#282c34", red: "#e06c75", green: "#98c379", yellow: "#e5c07b",
        blue: "#61afef", magenta: "#c678dd", cyan: "#56b6c2", white: "#dcdfe4",
        brightBlack: "#5a6374", brightRed: "#e06c75", brightGreen: "#98c379", brightYellow: "#e5c07b",
        brightBlue: "#61afef", brightMagenta: "#c678dd", brightCyan: "#56b6c2", brightWhite: "#dcdfe4",
      },
    },
    onehalflight: {
      name: "روشن",
      colors: {
        background: "#fafafa", foreground: "#383a42", cursor: "#4f525d", selectionBackground: "#00000025",
        black: "#383a42", red: "#e45649", green: "#50a14f", yellow: "#c18301",
        blue: "#0184bc", magenta: "#a626a4", cyan: "#0997b3", white: "#fafafa",
        brightBlack: "#4f525e", brightRed: "#e06c75", brightGreen: "#98c379", brightYellow: "#e5c07b",
        brightBlue: "#61afef", brightMagenta: "#c678dd", brightCyan: "#56b6c2", brightWhite: "#ffffff",
      },
    },
    solarizeddark: {
      name: "دریایِ شب",
      colors: {
        background: "#002b36", foreground: "#839496", cursor: "#93a1a1", selectionBackground: "#ffffff25",
        black: "#002b36", red: "#dc322f", green: "#859900", yellow: "#b58900",
        blue: "#268bd2", magenta: "#d33682", cyan: "#2aa198", white: "#eee8d5",
        brightBlack: "#073642", brightRed: "#cb4b16", brightGreen: "#586e75", brightYellow: "#657b83",
        brightBlue: "#839496", brightMagenta: "#6c71c4", brightCyan: "#93a1a1", brightWhite: "#fdf6e3",
      },
    },
    solarizedlight: {
      name: "کاغذ",
      colors: {
        background: "#fdf6e3", foreground: "#657b83", cursor: "#002b36", selectionBackground: "#00000020",
        black: "#002b36", red: "#dc322f", green: "#859900", yellow: "#b58900",
        blue: "#268bd2", magenta: "#d33682", cyan: "#2aa198", white: "#eee8d5",
        brightBlack: "#073642", brightRed: "#cb4b16", brightGreen: "#586e75", brightYellow: "#657b83",
        brightBlue: "#839496", brightMagenta: "#6c71c4", brightCyan: "#93a1a1", brightWhite: "#fdf6e3",
      },
    },
    lapis: {
      name: "لاجوردِ تاویک",
      colors: {
        background: "#0b1636", foreground: "#dbe6ff", cursor: "#f6c343", selectionBackground: "#f6c34340",
        black: "#0b1636", red: "#ff6b6b", green: "#5fd4a0", yellow: "#f6c343",
        blue: "#5b8cff", magenta: "#c792ea", cyan: "#17b8c6", white: "#dbe6ff",
        brightBlack: "#5a6a96", brightRed: "#ff8f8f", brightGreen: "#7ee8b8", brightYellow: "#ffd970",
        brightBlue: "#82a8ff", brightMagenta: "#dcb0ff", brightCyan: "#5fe0ea", brightWhite: "#ffffff",
      },
    },
  };

  const STORAGE_PREFIX = "tk.term.";

  function readStored(name) {
    try {
      const text = localStorage.getItem(STORAGE_PREFIX + name);
      if (text === null) return {};
      const value = JSON.parse(text);
      return value && typeof value === "object" && !Array.isArray(value) ? value : {};
    } catch (_) {
      return {};
    }
  }

  function writeStored(name, value) {
    try {
      localStorage.setItem(STORAGE_PREFIX + name, JSON.stringify(value));
    } catch (_) {
      // Storage unavailable or full: the page goes on with the record in memory.
    }
  }

  function saveSettings() {
    writeStored("cfg", cfg);
  }

  function clamp(value, low, high) {
    return Math.min(high, Math.max(low, value));
  }

  // The widget throws on a negative or fractional history size and then every pane breaks, so
  // the stored value is rounded and held to the sheet's range wherever it reaches the widget.
  function historySize(value) {
    const lines = Number(value);
    if (!lines) return DEFAULT_HISTORY;
    return clamp(Math.round(lines), 1000, 100000);
  }

  function schemeOf(key) {
    return has(SCHEMES, key) ? SCHEMES[key] : SCHEMES.campbell;
  }

  function termOptions() {
    return {
      fontFamily: cfg.font,
      fontSize: cfg.fontSize,
      cursorStyle: cfg.cursor,
      cursorBlink: !!cfg.blink,
      scrollback: historySize(cfg.scrollback),
      theme: Object.assign({}, schemeOf(cfg.scheme).colors),
      allowProposedApi: true,
      macOptionIsMeta: true,
      rightClickSelectsWord: false,
      drawBoldTextInBrightColors: true,
    };
  }

  // ---------------------------------------------------------------------------------------------
  // Page state

  const cfg = Object.assign({}, DEF, readStored("cfg"));
  let lang = chooseLanguage();
  let shells = [];
  const tabs = [];
  let cur = null;
  const byPty = new Map();
  let seq = 0;
  let matchCase = false;
  let toastTimer = 0;

  const $ = (id) => document.getElementById(id);
  const stage = $("stage");
  const tabStrip = $("tabs");
  const menuEl = $("menu");
  const scrim = $("scrim");
  const sheet = $("sheet");
  const toastEl = $("toast");
  const findbar = $("findbar");
  const findInput = $("findInput");

  function chooseLanguage() {
    if (typeof cfg.lang === "string" && cfg.lang !== "") return cfg.lang;
    const candidates = [window.__TK_BOOT_LANG, navigator.language, "fa"];
    const wanted = candidates.find((value) => typeof value === "string" && value !== "");
    const code = wanted.slice(0, 2).toLowerCase();
    return has(TEXTS, code) ? code : "fa";
  }

  function applyChrome() {
    const root = document.documentElement;
    root.lang = lang;
    root.dir = lang === "fa" ? "rtl" : "ltr";
    document.title = t("title");
    if (cfg.theme === "light" || cfg.theme === "dark") root.setAttribute("data-theme", cfg.theme);
    else root.removeAttribute("data-theme");
    for (const el of document.querySelectorAll("[data-t-title]")) {
      const text = t(el.getAttribute("data-t-title"));
      el.title = text;
      el.setAttribute("aria-label", text);
    }
    findInput.placeholder = t("find");
  }

  function isWindowsPlatform() {
    return String(navigator.platform || "").startsWith("Win");
  }

  // ---------------------------------------------------------------------------------------------
  // Bridge

  function call(cmd, args) {
    return bridge.invoke(cmd, args === undefined ? {} : args);
  }

  function callIgnoringFailure(cmd, args) {
    call(cmd, args).catch(() => {});
  }

  function listen(name, handler) {
    const api = window.__TOVIK__;
    if (api && api.event && typeof api.event.listen === "function") {
      return Promise.resolve(api.event.listen(name, (event) => handler(event.payload)));
    }
    const callbackId = bridge.transformCallback((event) => handler(event.payload), false);
    return call("plugin:event|listen", { event: name, target: { kind: "Any" }, handler: callbackId });
  }

  function nextFrame() {
    return new Promise((resolve) => requestAnimationFrame(() => resolve()));
  }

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

  // ---------------------------------------------------------------------------------------------
  // Output

  // Without a GPU every frame the widget draws costs tens of milliseconds of style, layout and
  // paint, taken from its parse (and from the other panes' echoes). So it draws less:
  // - After every scroll the widget redraws all its rows for its selection at the next frame,
  //   outside its own frame scheduling, selection or not: during a `cat` that is a full redraw
  //   every frame. With no selection before or after, nothing of it would change; it is skipped.
  // - While it has more output waiting than it parses in a slice or two, it draws at most every
  //   BEHIND_FRAME_MS (and not while another pane waits for an echo), and at the full rate again
  //   as soon as it has caught up.
  // This reaches into the widget's renderer, whose version is pinned; where the parts are not
  // there, the widget draws as it always does.
  const BEHIND_UNITS = 32768;
  const BEHIND_FRAME_MS = 100;
  const CAUGHT_UP_MS = 10;

  function drawLess(pane) {
    const term = pane.term;
    const core = term._core;
    const render = core && core._renderService;
    if (render && typeof render.handleSelectionChanged === "function" && render._selectionState) {
      const selectionChanged = render.handleSelectionChanged.bind(render);
      let selected = false;
      render.handleSelectionChanged = (start, end, columnSelectMode) => {
        const now = !!(start && end);
        if (!now && !selected) return;
        selected = now;
        selectionChanged(start, end, columnSelectMode);
      };
    }
    const buffer = core && core._writeBuffer;
    const debouncer = render && render._renderDebouncer;
    if (!buffer || typeof buffer._pendingData !== "number" || !debouncer || typeof debouncer.refresh !== "function") return;
    const refresh = debouncer.refresh.bind(debouncer);
    const behind = () => buffer._pendingData > BEHIND_UNITS;
    let held = null;
    let timer = 0;
    const release = () => {
      if (timer) clearTimeout(timer);
      timer = 0;
      if (pane.closed) held = null;
      if (!held) return;
      // A frame of a pane that is behind waits for another pane's echo, like its parse.
      if (behind() && othersAwaitEcho(pane)) {
        parked.add(release);
        return;
      }
      const rows = held;
      held = null;
      refresh(rows.start, rows.end, rows.count);
    };
    debouncer.refresh = (start, end, count) => {
      if (!behind()) {
        release();
        refresh(start, end, count);
        return;
      }
      const first = start === undefined ? 0 : start;
      const last = end === undefined ? count - 1 : end;
      held = held
        ? { start: Math.min(held.start, first), end: Math.max(held.end, last), count: count }
        : { start: first, end: last, count: count };
      if (!timer) timer = setTimeout(release, BEHIND_FRAME_MS);
    };
    // Caught up: the held frame goes once no more output has come for a moment, since during a
    // stream the next delivery is usually on its way already.
    let settling = 0;
    term.onWriteParsed(() => {
      if (!held || behind() || settling) return;
      settling = setTimeout(() => {
        settling = 0;
        if (held && !behind()) release();
      }, CAUGHT_UP_MS);
    });
  }

  // The widget parses a backlog in slices of a dozen milliseconds, each next slice a timer set
  // by the last. The engine holds nested timers back by at least 4 ms each, a quarter of the
  // parse's time, so the next slice starts from a message task instead, whose timers are not
  // nested. A write that the widget parses at once (an echo) still does.
  //
  // Keystrokes first: while another pane waits for the echo of a key (at most ECHO_WAIT_MS), a
  // pane's backlog waits, so that the page is free to take the echo when it comes and to draw it.
  const ECHO_WAIT_MS = 50;
  const awaitingEcho = new Map(); // pane -> when its key went out
  const parked = new Set(); // the backlogs waiting meanwhile: functions that resume them
  let echoTimer = 0;

  function expectEcho(pane) {
    awaitingEcho.set(pane, performance.now());
    if (!echoTimer) echoTimer = setTimeout(expireEchoes, ECHO_WAIT_MS);
  }

  function echoArrived(pane) {
    if (awaitingEcho.delete(pane) && awaitingEcho.size === 0) resumeBacklogs();
  }

  function expireEchoes() {
    echoTimer = 0;
    const now = performance.now();
    let oldest = now;
    for (const [pane, since] of awaitingEcho) {
      if (now - since >= ECHO_WAIT_MS || pane.closed) awaitingEcho.delete(pane);
      else oldest = Math.min(oldest, since);
    }
    if (awaitingEcho.size === 0) resumeBacklogs();
    else echoTimer = setTimeout(expireEchoes, oldest + ECHO_WAIT_MS - now);
  }

  function resumeBacklogs() {
    const waiting = [...parked];
    parked.clear();
    waiting.forEach((resume) => resume());
  }

  function othersAwaitEcho(pane) {
    for (const other of awaitingEcho.keys()) if (other !== pane) return true;
    return false;
  }

  function parseBacklogInTurn(pane) {
    const buffer = pane.term._core && pane.term._core._writeBuffer;
    if (!buffer || typeof buffer._innerWrite !== "function" || typeof buffer.write !== "function") return;
    const innerWrite = buffer._innerWrite;
    const write = buffer.write;
    const channel = new MessageChannel();
    const waiting = [];
    const next = () => {
      // A closed pane's widget is gone with whatever it had left to parse.
      if (pane.closed) waiting.length = 0;
      if (waiting.length === 0) return;
      if (othersAwaitEcho(pane)) {
        parked.add(next);
        return;
      }
      innerWrite.apply(buffer, waiting.shift());
    };
    channel.port1.onmessage = next;
    let writing = false;
    buffer.write = function (...args) {
      writing = true;
      try {
        return write.apply(buffer, args);
      } finally {
        writing = false;
      }
    };
    buffer._innerWrite = function (...args) {
      if (writing) return innerWrite.apply(buffer, args);
      waiting.push(args);
      channel.port2.postMessage(0);
    };
  }

  // ---------------------------------------------------------------------------------------------
  // Input

  // A key goes to its session at once. A large paste goes in pieces, the next one only once the
  // session has taken the last: one message of megabytes would hold the page and the application
  // up for as long as it takes to copy, and the session would have to queue all of it for a
  // program that may read slowly. Keys typed meanwhile wait behind the paste, in order.
  const INPUT_PIECE_UNITS = 262144;
  // What one key or a short burst of typing sends.
  const KEYS_UNITS = 16;
  const INPUT_FULL = "terminal input full";
  const INPUT_RETRY_MS = [5, 10, 20, 50, 100, 200];

  function sendInput(pane, data) {
    if (!pane.input && data.length <= INPUT_PIECE_UNITS) {
      if (data.length <= KEYS_UNITS) expectEcho(pane);
      callIgnoringFailure("pty_write", { id: pane.pty, data: data });
      return;
    }
    if (!pane.input) pane.input = { pieces: [], busy: false, retries: 0 };
    for (let at = 0; at < data.length; ) {
      let end = Math.min(data.length, at + INPUT_PIECE_UNITS);
      // Never between the two halves of a character outside the basic plane.
      const last = data.charCodeAt(end - 1);
      if (end < data.length && last >= 0xd800 && last <= 0xdbff) end--;
      pane.input.pieces.push(data.slice(at, end));
      at = end;
    }
    sendNextPiece(pane);
  }

  function sendNextPiece(pane) {
    const input = pane.input;
    if (!input || input.busy) return;
    if (input.pieces.length === 0 || pane.closed || pane.pty === null) {
      pane.input = null;
      return;
    }
    input.busy = true;
    call("pty_write", { id: pane.pty, data: input.pieces[0] }).then(
      () => {
        input.pieces.shift();
        input.retries = 0;
        input.busy = false;
        sendNextPiece(pane);
      },
      (error) => {
        input.busy = false;
        // The program has not read what it was given yet: the same piece again, a little later.
        if (String(error).startsWith(INPUT_FULL) && !pane.closed) {
          const wait = INPUT_RETRY_MS[Math.min(input.retries++, INPUT_RETRY_MS.length - 1)];
          setTimeout(() => sendNextPiece(pane), wait);
          return;
        }
        pane.input = null;
      },
    );
  }

  // ---------------------------------------------------------------------------------------------
  // Session events

  function onPtyData(payload) {
    const pane = payload && byPty.get(payload.id);
    if (!pane) return;
    pane.term.write(payload.data);
    if (awaitingEcho.size) echoArrived(pane);
  }

  function onPtyExit(payload) {
    const pane = payload && byPty.get(payload.id);
    if (!pane) return;
    pane.dead = true;
    byPty.delete(payload.id);
    pane.term.write("\r\n\x1b[90m[" + t("exited") + "]\x1b[0m\r\n");
    renderTabs();
  }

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

  // ---------------------------------------------------------------------------------------------
  // Tab strip

  function wireTabStrip() {
    tabStrip.addEventListener("click", (ev) => {
      const close = ev.target.closest("[data-close]");
      if (close) {
        const tab = tabById(close.getAttribute("data-close"));
        if (tab) closeTab(tab);
        return;
      }
      const strip = ev.target.closest(".tab");
      const tab = strip && tabById(strip.getAttribute("data-k"));
      if (tab) selectTab(tab);
    });
    // A middle-button press would otherwise start the browser's autoscroll.
    tabStrip.addEventListener("mousedown", (ev) => {
      if (ev.button === 1) ev.preventDefault();
    });
    tabStrip.addEventListener("auxclick", (ev) => {
      if (ev.button !== 1) return;
      const strip = ev.target.closest(".tab");
      const tab = strip && tabById(strip.getAttribute("data-k"));
      if (tab) closeTab(tab);
    });
    tabStrip.addEventListener("contextmenu", (ev) => {
      const strip = ev.target.closest(".tab");
      const tab = strip && tabById(strip.getAttribute("data-k"));
      if (!tab) return;
      ev.preventDefault();
      tabMenu(tab, ev.clientX, ev.clientY);
    });
    // Vertical wheel turns move the strip sideways; it has no visible scroll bar to drag.
    tabStrip.addEventListener(
      "wheel",
      (ev) => {
        if (Math.abs(ev.deltaY) <= Math.abs(ev.deltaX)) return;
        tabStrip.scrollLeft += document.documentElement.dir === "rtl" ? -ev.deltaY : ev.deltaY;
        ev.preventDefault();
      },
      { passive: false },
    );
    $("newTab").addEventListener("click", () => newTab(""));
    $("profiles").addEventListener("click", (ev) => profilesMenu(ev.currentTarget));
  }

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
})();
