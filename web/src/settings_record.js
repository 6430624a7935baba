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

