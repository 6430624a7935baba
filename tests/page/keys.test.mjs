// Terminal shortcuts, the clipboard keys on each platform, zoom and the find bar.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { sharedStack } from "./harness.mjs";

const stack = sharedStack();

function writes(session) {
  return session.calls("pty_write").then((list) => list.map((c) => c.args.data));
}

// Double-clicks the word that starts at the given column of the first row, as a user selects it.
async function selectWord(session, column) {
  const page = session.page;
  const [spawn] = await session.calls("pty_spawn");
  const screen = await page.locator(".tabview.on .pane .xterm-screen").first().boundingBox();
  const cellWidth = screen.width / spawn.args.cols;
  const cellHeight = screen.height / spawn.args.rows;
  await page.mouse.dblclick(screen.x + cellWidth * (column + 1.5), screen.y + cellHeight / 2);
}

describe("Ctrl+C and Ctrl+V by platform", () => {
  const LINUX = "Linux x86_64";
  const WINDOWS = "Win32";
  const rows = [
    { platform: LINUX, key: "Control+KeyC", select: false, wantWrites: ["\x03"] },
    { platform: LINUX, key: "Control+KeyC", select: true, wantWrites: ["\x03"] },
    { platform: WINDOWS, key: "Control+KeyC", select: false, wantWrites: ["\x03"] },
    { platform: WINDOWS, key: "Control+KeyC", select: true, wantWrites: [], wantClipboard: "clipboard", wantNotice: "Copied.", wantSelection: false },
    { platform: LINUX, key: "Control+KeyV", wantWrites: ["\x16"] },
    { platform: WINDOWS, key: "Control+KeyV", wantWrites: ["from the clipboard"] },
    { platform: LINUX, key: "Control+Shift+KeyV", wantWrites: ["from the clipboard"] },
    { platform: WINDOWS, key: "Control+Shift+KeyV", wantWrites: ["from the clipboard"] },
    { platform: "MacIntel", key: "Meta+Shift+KeyV", wantWrites: ["from the clipboard"] },
    { platform: LINUX, key: "Control+Shift+KeyC", select: true, wantWrites: [], wantClipboard: "clipboard", wantNotice: "Copied.", wantSelection: true },
    { platform: LINUX, key: "Control+Shift+KeyC", select: false, wantWrites: [], wantClipboard: "from the clipboard" },
  ];
  for (const row of rows) {
    const what = `${row.key} on ${row.platform}${row.select === undefined ? "" : row.select ? " with a selection" : " without a selection"}`;
    test(what, async () => {
      const session = await stack.open({ platform: row.platform });
      try {
        await session.setClipboard("from the clipboard");
        await session.output(1, "hello clipboard world\r\n", "hello clipboard world");
        if (row.select) await selectWord(session, 6);
        await session.focusTerminal();
        // The widget draws a selection at its next frame.
        if (row.select) await session.page.waitForSelector(".xterm-selection div");
        await session.page.keyboard.press(row.key);
        if (row.wantWrites.length) await session.waitForCalls("pty_write", row.wantWrites.length);
        if (row.wantNotice) await session.page.waitForSelector("#toast:not([hidden])");
        await session.settle();
        assert.deepEqual(await writes(session), row.wantWrites);
        assert.equal(await session.clipboard(), row.wantClipboard || "from the clipboard");
        const notice = await session.page.evaluate(() => (document.getElementById("toast").hidden ? null : document.getElementById("toast").textContent));
        assert.equal(notice, row.wantNotice || null);
        if (row.wantSelection !== undefined) {
          const selected = await session.page.evaluate(() => document.querySelectorAll(".xterm-selection div").length > 0);
          assert.equal(selected, row.wantSelection, "selection after the key");
        }
      } finally {
        await session.close();
      }
    });
  }
});

describe("large pastes", () => {
  // Over two pieces' worth, with a character outside the basic plane across the first boundary.
  const text = "a".repeat(262143) + "\u{1F600}" + "line two\n".repeat(40000) + "end";
  const rows = [
    { refuse: 0, why: "taken at once" },
    { refuse: 3, why: "a full input queue refuses some pieces first" },
  ];
  for (const row of rows) {
    test(`a paste goes in pieces, one at a time, whole and in order (${row.why})`, async () => {
      const session = await stack.open({ refuseInput: row.refuse });
      try {
        await session.setClipboard(text);
        await session.page.keyboard.press("Control+Shift+KeyV");
        const want = text.replace(/\n/g, "\r");
        await session.page.waitForFunction(
          (length) => window.__stub.calls.filter((c) => c.cmd === "pty_write" && !c.refused).reduce((n, c) => n + c.args.data.length, 0) >= length,
          want.length,
        );
        await session.page.keyboard.type("k");
        await session.page.waitForFunction((count) => window.__stub.calls.filter((c) => c.cmd === "pty_write").length > count, 3 + row.refuse);
        const calls = (await session.calls("pty_write")).filter((c) => !c.refused);
        const pieces = calls.map((c) => c.args.data);
        assert.equal(pieces.join(""), want + "k", "every byte once, in order, the key after the paste");
        assert.ok(pieces.length >= 3, `${pieces.length} pieces`);
        for (const piece of pieces) assert.ok(piece.length <= 262144, `a piece of ${piece.length}`);
        assert.equal((await session.calls("pty_write")).length - calls.length, row.refuse);
        assert.equal(await session.page.evaluate(() => window.__stub.mostWritesInFlight), 1);
      } finally {
        await session.close();
      }
    });
  }
});

describe("no shortcut leaks characters to the shell", () => {
  const state = (session) =>
    session.page.evaluate(() => ({
      tabs: document.querySelectorAll("#tabs .tab").length,
      panes: document.querySelectorAll(".tabview.on .pane").length,
      stacked: document.querySelector(".tabview.on").classList.contains("col"),
      find: !document.getElementById("findbar").hidden,
      sheet: !document.getElementById("scrim").hidden,
      fontSize: JSON.parse(localStorage.getItem("tk.term.cfg") || "{}").fontSize,
      focusedPane: [...document.querySelectorAll(".tabview.on .pane")].findIndex((el) => el.contains(document.activeElement)),
    }));
  const base = { tabs: 1, panes: 1, stacked: false, find: false, sheet: false, fontSize: undefined, focusedPane: 0 };
  const split = (session) => session.page.keyboard.press("Alt+Shift+KeyD");
  const rows = [
    { key: "Control+Shift+KeyC", want: {} },
    { key: "Control+Shift+KeyV", want: {} },
    { key: "Control+Shift+KeyT", want: { tabs: 2 } },
    { key: "Meta+Shift+KeyT", want: { tabs: 2 } },
    { key: "Control+Shift+KeyW", want: {}, kills: 1 },
    { key: "Control+Shift+KeyF", want: { find: true, focusedPane: -1 } },
    { key: "Control+Tab", want: {} },
    { key: "Control+Shift+Tab", want: {} },
    { key: "Alt+Shift+KeyD", want: { panes: 2, focusedPane: 1 } },
    { key: "Alt+Shift+Equal", want: { panes: 2, focusedPane: 1 } },
    { key: "Alt+Shift+Minus", want: { panes: 2, stacked: true, focusedPane: 1 } },
    { key: "Alt+ArrowRight", setup: split, want: { panes: 2, focusedPane: 0 } },
    { key: "Control+Equal", want: { fontSize: 15 } },
    { key: "Control+Shift+Equal", want: { fontSize: 15 } },
    { key: "Control+Minus", want: { fontSize: 13 } },
    { key: "Control+Digit0", want: { fontSize: 14 } },
    { key: "Control+Comma", want: { sheet: true, focusedPane: -1 } },
  ];
  for (const row of rows) {
    test(`${row.key}${row.setup ? " with two panes" : ""}`, async () => {
      const session = await stack.open();
      try {
        await session.setClipboard("");
        if (row.setup) {
          await row.setup(session);
          await session.waitForCalls("pty_spawn", 2);
        }
        await session.keyLog();
        await session.page.keyboard.press(row.key);
        await session.settle();
        const log = await session.keyLog();
        const main = log.downs.at(-1);
        assert.equal(main.prevented, true, "the page cancels the key it consumed");
        assert.deepEqual(log.typed, [], "no character reached a text field");
        assert.deepEqual(await writes(session), []);
        assert.deepEqual(await state(session), { ...base, ...row.want });
        assert.equal((await session.calls("pty_kill")).length, row.kills || 0);
      } finally {
        await session.close();
      }
    });
  }

  // WebKitGTK reports Shift+Tab with the key "Unidentified" and only the code telling it apart.
  const unidentified = [
    { name: "Ctrl+Shift+Tab as WebKitGTK reports it selects the previous tab", code: "Tab", want: { tabs: 2, on: 0 } },
    { name: "another unidentified key is not taken by its code", code: "KeyT", want: { tabs: 2, on: 1 } },
  ];
  for (const row of unidentified) {
    test(row.name, async () => {
      const session = await stack.open();
      try {
        await session.page.keyboard.press("Control+Shift+KeyT");
        await session.waitForCalls("pty_spawn", 2);
        await session.page.evaluate((code) => {
          const init = { key: "Unidentified", code, ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true };
          document.activeElement.dispatchEvent(new KeyboardEvent("keydown", init));
        }, row.code);
        await session.settle();
        const seen = await session.page.evaluate(() => {
          const list = [...document.querySelectorAll("#tabs .tab")];
          return { tabs: list.length, on: list.findIndex((el) => el.classList.contains("on")) };
        });
        assert.deepEqual(seen, row.want);
      } finally {
        await session.close();
      }
    });
  }

  const passing = [
    { key: "Alt+ArrowLeft", data: "\x1b[1;3D", why: "one pane: the shell gets it" },
    { key: "Control+KeyL", data: "\x0c", why: "not a shortcut" },
    { key: "Escape", data: "\x1b", why: "closes menus and still reaches the shell" },
  ];
  for (const row of passing) {
    test(`${row.key} reaches the shell (${row.why})`, async () => {
      const session = await stack.open();
      try {
        await session.page.keyboard.press(row.key);
        await session.waitForCalls("pty_write", 1);
        assert.deepEqual(await writes(session), [row.data]);
      } finally {
        await session.close();
      }
    });
  }

  test("Ctrl+Tab cycles through the tabs, wrapping both ways", async () => {
    const session = await stack.open();
    try {
      // A key a moment apart, as a hand presses them: each new tab takes the keyboard first.
      await session.page.keyboard.press("Control+Shift+KeyT");
      await session.waitForCalls("pty_spawn", 2);
      await session.page.keyboard.press("Control+Shift+KeyT");
      await session.waitForCalls("pty_spawn", 3);
      const current = async () => (await session.tabs()).findIndex((tab) => tab.on);
      const steps = [
        ["Control+Tab", 0],
        ["Control+Tab", 1],
        ["Control+Shift+Tab", 0],
        ["Control+Shift+Tab", 2],
      ];
      for (const [key, want] of steps) {
        await session.page.keyboard.press(key);
        await session.settle();
        assert.equal(await current(), want, key);
        const focusInShown = await session.page.evaluate(() => !!document.activeElement.closest(".tabview.on"));
        assert.equal(focusInShown, true, "the shown tab's pane has the keyboard");
      }
      assert.deepEqual(await writes(session), []);
    } finally {
      await session.close();
    }
  });

  test("Ctrl+Shift+T works with the focus outside the terminals", async () => {
    const session = await stack.open();
    try {
      await session.page.focus("#settingsBtn");
      await session.page.keyboard.press("Control+Shift+KeyT");
      await session.waitForCalls("pty_spawn", 2);
      assert.equal((await session.tabs()).length, 2);
    } finally {
      await session.close();
    }
  });
});

describe("zoom", () => {
  const rows = [
    { name: "zoom in three steps", stored: 14, keys: ["Control+Equal", "Control+Equal", "Control+Equal"], want: 17 },
    { name: "zoom in stops at 36", stored: 35, keys: ["Control+Equal", "Control+Equal", "Control+Equal"], want: 36 },
    { name: "zoom out stops at 8", stored: 9, keys: ["Control+Minus", "Control+Minus", "Control+Minus"], want: 8 },
    { name: "reset gives 14 whatever was stored", stored: 20, keys: ["Control+Digit0"], want: 14 },
    { name: "reset gives 14 after the sheet saved 20", sheet: "20", keys: ["Control+Digit0"], want: 14 },
  ];
  for (const row of rows) {
    test(row.name, async () => {
      const session = await stack.open(row.stored ? { storage: { fontSize: row.stored } } : {});
      const page = session.page;
      try {
        if (row.sheet) {
          await page.click("#settingsBtn");
          await page.fill("#sSize", row.sheet);
          await page.click("#sSave");
        }
        await page.keyboard.press("Alt+Shift+KeyD");
        await session.waitForCalls("pty_spawn", 2);
        await session.focusTerminal(0);
        const resizesBefore = (await session.calls("pty_resize")).length;
        for (const key of row.keys) await page.keyboard.press(key);
        assert.equal((await session.stored()).fontSize, row.want);
        const sizes = await page.$$eval(".pane .xterm-rows", (list) => list.map((el) => getComputedStyle(el).fontSize));
        assert.deepEqual(sizes, [row.want + "px", row.want + "px"], "every pane takes the new size");
        // Both sessions follow the widgets' new columns and rows.
        await page.waitForFunction(
          (count) => {
            const ids = window.__stub.calls.filter((c) => c.cmd === "pty_resize").slice(count).map((c) => c.args.id);
            return ids.includes(1) && ids.includes(2);
          },
          resizesBefore,
        );
      } finally {
        await session.close();
      }
    });
  }
});

describe("find bar", () => {
  test("searches as the text changes, Escape keeps the highlights and the close button removes them", async () => {
    const session = await stack.open({ bootLang: "en" });
    const page = session.page;
    // The rows that carry a match highlight (the active match is drawn over its plain one).
    const HIGHLIGHTED_ROWS = () =>
      new Set(Array.from(document.querySelectorAll(".xterm-find-result-decoration"), (el) => el.style.top)).size;
    const highlights = () => page.evaluate(HIGHLIGHTED_ROWS);
    try {
      await session.output(1, "needle one\r\nhay\r\nNEEDLE two\r\nneedle three\r\n", "needle three");
      await page.keyboard.press("Control+Shift+KeyF");
      assert.equal(await page.evaluate(() => document.activeElement.id), "findInput");
      await page.keyboard.type("needle");
      await page.waitForFunction(`(${HIGHLIGHTED_ROWS})() === 3`);

      await page.click("#findCase");
      assert.equal(await page.getAttribute("#findCase", "aria-pressed"), "true");
      await page.waitForFunction(`(${HIGHLIGHTED_ROWS})() === 2`);

      await page.focus("#findInput");
      await page.keyboard.press("Escape");
      assert.equal(await page.isHidden("#findbar"), true);
      assert.equal(await highlights(), 2);
      assert.equal(await page.evaluate(() => !!document.activeElement.closest(".pane")), true);

      await page.keyboard.press("Control+Shift+KeyF");
      await page.click("#findClose");
      assert.equal(await page.isHidden("#findbar"), true);
      assert.equal(await highlights(), 0);
      assert.deepEqual(await writes(session), [], "nothing typed into the find bar reached the shell");
    } finally {
      await session.close();
    }
  });
});
