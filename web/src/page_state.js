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

