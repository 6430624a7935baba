// The settings record, its sheet and what Save does with the values.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { sharedStack } from "./harness.mjs";

const DEFAULT_FONT = '"Cascadia Mono", "Cascadia Code", Consolas, "DejaVu Sans Mono", "Ubuntu Mono", monospace';

const stack = sharedStack();

async function openSheet(session) {
  await session.page.click("#settingsBtn");
  await session.page.waitForSelector("#sSave");
}

function sheetValues(page) {
  return page.evaluate(() => {
    const value = (id) => document.getElementById(id).value;
    const checked = (id) => document.getElementById(id).checked;
    return {
      shell: value("sShell"),
      lang: value("sLang"),
      theme: value("sTheme"),
      scheme: value("sScheme"),
      font: value("sFont"),
      fontSize: value("sSize"),
      cursor: value("sCursor"),
      blink: checked("sBlink"),
      scrollback: value("sScroll"),
      copyOnSelect: checked("sCopySel"),
      rightPaste: checked("sRight"),
      bell: checked("sBell"),
    };
  });
}

describe("Save", () => {
  const rows = [
    { size: "", history: "", fontSize: 14, scrollback: 10000 },
    { size: "50", history: "0", fontSize: 36, scrollback: 10000 },
    { size: "3", history: "250000", fontSize: 8, scrollback: 100000 },
    { size: "20", history: "500", fontSize: 20, scrollback: 1000 },
    { size: "14.5", history: "1500.5", fontSize: 14.5, scrollback: 1501 },
    { size: "0", history: "-3", fontSize: 14, scrollback: 1000 },
    { size: "36", history: "100000", fontSize: 36, scrollback: 100000 },
  ];
  for (const row of rows) {
    test(`font size "${row.size}" and history "${row.history}" are stored as ${row.fontSize} and ${row.scrollback}`, async () => {
      const session = await stack.open();
      try {
        await openSheet(session);
        await session.page.fill("#sSize", row.size);
        await session.page.fill("#sScroll", row.history);
        await session.page.click("#sSave");
        const stored = await session.stored();
        assert.equal(stored.fontSize, row.fontSize);
        assert.equal(stored.scrollback, row.scrollback);
        assert.equal(await session.page.isHidden("#scrim"), true);

        // The widgets took the new options and still work, and so does a new pane built from them.
        await session.output(1, "after save\r\n");
        await session.waitForPaneText("after save");
        await session.page.keyboard.press("Alt+Shift+KeyD");
        await session.waitForCalls("pty_spawn", 2);
        await session.output(2, "second pane\r\n");
        await session.waitForPaneText("second pane");
        const fontSize = await session.page.$eval(".pane .xterm-rows", (el) => getComputedStyle(el).fontSize);
        assert.equal(fontSize, row.fontSize + "px");
        assert.deepEqual(session.errors, []);
      } finally {
        await session.close();
      }
    });
  }

  test("with no stored record the sheet shows the defaults and Save keeps the language unset", async () => {
    const session = await stack.open({ bootLang: "en" });
    try {
      await openSheet(session);
      assert.deepEqual(await sheetValues(session.page), {
        shell: "/bin/bash",
        lang: "en",
        theme: "system",
        scheme: "campbell",
        font: DEFAULT_FONT,
        fontSize: "14",
        cursor: "bar",
        blink: true,
        scrollback: "10000",
        copyOnSelect: false,
        rightPaste: false,
        bell: true,
      });
      await session.page.click("#sSave");
      assert.deepEqual(await session.stored(), {
        lang: null,
        theme: "system",
        scheme: "campbell",
        font: DEFAULT_FONT,
        fontSize: 14,
        cursor: "bar",
        blink: true,
        scrollback: 10000,
        copyOnSelect: false,
        rightPaste: false,
        bell: true,
        shell: "/bin/bash",
      });
    } finally {
      await session.close();
    }
  });

  test("values that match no option show the first one, and unknown fields are carried along", async () => {
    const session = await stack.open({
      storage: { shell: "/gone/shell", font: "Comic Sans MS", scheme: "nope", extra: { kept: true } },
    });
    try {
      await openSheet(session);
      const shown = await sheetValues(session.page);
      assert.equal(shown.shell, "/bin/bash");
      assert.equal(shown.font, DEFAULT_FONT);
      assert.equal(shown.scheme, "campbell");
      // An unknown scheme paints the panes as campbell does.
      const background = await session.page.$eval(".pane", (el) => el.style.getPropertyValue("--term-bg"));
      assert.equal(background, "#0c0c0c");
      await session.page.click("#sSave");
      const stored = await session.stored();
      assert.equal(stored.shell, "/bin/bash");
      assert.equal(stored.font, DEFAULT_FONT);
      assert.deepEqual(stored.extra, { kept: true });
    } finally {
      await session.close();
    }
  });

  test("with an empty shell list the shell select is empty and Save stores an empty shell", async () => {
    const session = await stack.open({ shells: [] });
    try {
      await openSheet(session);
      assert.equal(await session.page.$$eval("#sShell option", (list) => list.length), 0);
      await session.page.click("#sSave");
      assert.equal((await session.stored()).shell, "");
    } finally {
      await session.close();
    }
  });

  test("a new language, theme and scheme apply at once", async () => {
    const session = await stack.open({ bootLang: "en" });
    try {
      await openSheet(session);
      await session.page.selectOption("#sLang", "fa");
      await session.page.selectOption("#sTheme", "dark");
      await session.page.selectOption("#sScheme", "lapis");
      await session.page.click("#sSave");
      const state = await session.page.evaluate(() => ({
        lang: document.documentElement.lang,
        dir: document.documentElement.dir,
        theme: document.documentElement.getAttribute("data-theme"),
        termBg: document.querySelector(".pane").style.getPropertyValue("--term-bg"),
        tabTitle: document.querySelector("#tabs .tab .ttl").textContent,
        closeTitle: document.querySelector("#tabs .tab .x").title,
      }));
      assert.deepEqual(state, {
        lang: "fa",
        dir: "rtl",
        theme: "dark",
        termBg: "#0b1636",
        tabTitle: "پوستهٔ Bash",
        closeTitle: "بستنِ زبانه",
      });
      const stored = await session.stored();
      assert.equal(stored.lang, "fa");
      assert.equal(stored.scheme, "lapis");
    } finally {
      await session.close();
    }
  });

  test("stored history sizes the widget cannot take still give working panes", async () => {
    for (const scrollback of [1500.5, -3, "many", 0]) {
      const session = await stack.open({ storage: { scrollback } });
      try {
        await session.output(1, "still drawing\r\n");
        await session.waitForPaneText("still drawing");
        assert.deepEqual(session.errors, [], `stored scrollback ${scrollback}`);
      } finally {
        await session.close();
      }
    }
  });
});

describe("closing the sheet without saving", () => {
  const rows = [
    { name: "Cancel", close: (page) => page.click("#sCancel") },
    { name: "the backdrop", close: (page) => page.mouse.click(5, 300) },
    { name: "Escape", close: (page) => page.keyboard.press("Escape") },
  ];
  for (const row of rows) {
    test(`${row.name} discards the edits and gives the keyboard back to the pane`, async () => {
      const session = await stack.open();
      try {
        await openSheet(session);
        await session.page.fill("#sSize", "30");
        await row.close(session.page);
        assert.equal(await session.page.isHidden("#scrim"), true);
        assert.equal(await session.stored(), null);
        const focusInPane = await session.page.evaluate(() => !!document.activeElement.closest(".pane"));
        assert.equal(focusInPane, true);
      } finally {
        await session.close();
      }
    });
  }
});

describe("the sheet's contents", () => {
  test("every value placed into the sheet is escaped", async () => {
    const shells = [
      { id: "x", name: '<img src=x onerror="window.__injected=1">', path: '/bin/"><img src=y onerror="window.__injected=2">' },
    ];
    const session = await stack.open({ shells, storage: { fontSize: '14"><b id=bold>' } });
    try {
      await openSheet(session);
      const state = await session.page.evaluate(() => ({
        images: document.querySelectorAll("#sheet img, #tabs img").length,
        bold: !!document.getElementById("bold"),
        injected: window.__injected,
        label: document.querySelector("#sShell option").textContent,
        value: document.querySelector("#sShell option").value,
      }));
      assert.deepEqual(state, {
        images: 0,
        bold: false,
        injected: undefined,
        label: shells[0].name,
        value: shells[0].path,
      });
    } finally {
      await session.close();
    }
  });

  const versions = [
    { lang: "fa", version: "۱٫۰٫۰٫۱", heading: "تنظیمات" },
    { lang: "en", version: "1.0.0.1", heading: "Settings" },
    { lang: "de", version: "1.0.0.1", heading: "Einstellungen" },
  ];
  for (const row of versions) {
    test(`the version shows as ${row.version} in ${row.lang}`, async () => {
      const session = await stack.open({ bootLang: row.lang });
      try {
        await openSheet(session);
        assert.equal(await session.page.textContent("#sheet .ver"), row.version);
        assert.equal(await session.page.textContent("#sheet h2"), row.heading);
        const keys = await session.page.$$eval("#sheet .keys dd", (list) => list.map((el) => el.textContent));
        assert.deepEqual(keys, [
          "Ctrl+Shift+T", "Ctrl+Shift+W", "Ctrl+Tab", "Ctrl+Shift+Tab", "Ctrl+Shift+C", "Ctrl+Shift+V",
          "Ctrl+Shift+F", "Alt+Shift+D", "Alt+Shift+-", "Alt+←/→/↑/↓", "Ctrl+= / Ctrl+- / Ctrl+0", "Ctrl+,",
        ]);
      } finally {
        await session.close();
      }
    });
  }
});

describe("app theme", () => {
  const rows = [
    { theme: "system", system: "dark", bg: "#1c1c1c" },
    { theme: "system", system: "light", bg: "#f3f3f3" },
    { theme: "light", system: "dark", bg: "#f3f3f3" },
    { theme: "dark", system: "light", bg: "#1c1c1c" },
  ];
  for (const row of rows) {
    test(`theme ${row.theme} on a system that prefers ${row.system}`, async () => {
      const session = await stack.open({
        storage: { theme: row.theme },
        beforeLoad: (page) => page.emulateMedia({ colorScheme: row.system }),
      });
      try {
        const state = await session.page.evaluate(() => ({
          bg: getComputedStyle(document.documentElement).getPropertyValue("--bg").trim(),
          termBg: document.querySelector(".pane").style.getPropertyValue("--term-bg"),
        }));
        assert.deepEqual(state, { bg: row.bg, termBg: "#0c0c0c" });
      } finally {
        await session.close();
      }
    });
  }
});
