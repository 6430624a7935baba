// Context menus, the shell menu, notices, links and the mouse's clipboard settings.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { sharedStack } from "./harness.mjs";

const stack = sharedStack();

const VIEWPORT = { width: 1000, height: 640 };

function menuBox(page) {
  return page.$eval("#menu", (el) => (el.hidden ? null : el.getBoundingClientRect().toJSON()));
}

function menuLabels(page) {
  return page.$$eval("#menu > *", (list) =>
    list.map((el) => (el.tagName === "HR" ? "---" : el.querySelector(".ml").textContent + (el.querySelector(".mk") ? " " + el.querySelector(".mk").textContent : ""))),
  );
}

async function selectWord(session, column) {
  const [spawn] = await session.calls("pty_spawn");
  const screen = await session.page.locator(".tabview.on .pane .xterm-screen").first().boundingBox();
  const cellWidth = screen.width / spawn.args.cols;
  const cellHeight = screen.height / spawn.args.rows;
  await session.page.mouse.dblclick(screen.x + cellWidth * (column + 1.5), screen.y + cellHeight / 2);
}

describe("menus stay inside the window", () => {
  const W = VIEWPORT.width;
  const H = VIEWPORT.height;
  const rows = [
    { name: "pane menu at the bottom-right corner", lang: "en", at: [W - 2, H - 2], want: { right: W - 6, bottom: H - 6 } },
    { name: "pane menu at the pointer", lang: "en", at: [300, 200], want: { left: 300, top: 200 } },
    { name: "pane menu at the left edge", lang: "en", at: [1, 300], want: { left: 4, top: 300 } },
    { name: "tab menu of the rightmost tab in Persian", lang: "fa", tab: true, at: [W - 20, 20], want: { right: W - 6, top: 20 } },
  ];
  for (const row of rows) {
    test(row.name, async () => {
      const session = await stack.open({ bootLang: row.lang, viewport: VIEWPORT });
      const page = session.page;
      try {
        await page.mouse.click(row.at[0], row.at[1], { button: "right" });
        const box = await menuBox(page);
        assert.ok(box, "the menu opened");
        for (const [edge, value] of Object.entries(row.want)) assert.equal(Math.round(box[edge]), value, edge);
        assert.ok(box.left >= 4 && box.top >= 4 && box.right <= W - 6 && box.bottom <= H - 6, JSON.stringify(box));
      } finally {
        await session.close();
      }
    });
  }

  test("the shell menu opens under its button and stays open after the button's own click", async () => {
    const session = await stack.open({ bootLang: "en", viewport: VIEWPORT });
    const page = session.page;
    try {
      await page.click("#profiles");
      const button = await page.locator("#profiles").boundingBox();
      const box = await menuBox(page);
      assert.ok(box, "the menu stays open");
      assert.equal(Math.round(box.left), Math.round(button.x));
      assert.equal(Math.round(box.top), Math.round(button.y + button.height + 4));
      assert.deepEqual(await menuLabels(page), ["Bash", "Basic shell (sh)", "---", "Settings Ctrl+,"]);
      await page.click("#menu button:has-text('Basic shell (sh)')");
      const spawns = await session.waitForCalls("pty_spawn", 2);
      assert.equal(spawns[1].args.shell, "/bin/sh");
      assert.equal(await menuBox(page), null);
      assert.equal((await session.tabs()).length, 2);
    } finally {
      await session.close();
    }
  });

  test("the pane menu lists its entries; a click outside or Escape hides it, an entry runs", async () => {
    const session = await stack.open({ bootLang: "en", viewport: VIEWPORT });
    const page = session.page;
    try {
      await page.mouse.click(400, 300, { button: "right" });
      assert.deepEqual(await menuLabels(page), [
        "Copy Ctrl+Shift+C",
        "Paste Ctrl+Shift+V",
        "Select all",
        "Find in output Ctrl+Shift+F",
        "---",
        "Split pane right Alt+Shift+D",
        "Split pane down Alt+Shift+-",
        "Clear screen",
        "Close pane Ctrl+Shift+W",
      ]);
      await page.mouse.click(200, 100);
      assert.equal(await menuBox(page), null);
      await page.mouse.click(400, 300, { button: "right" });
      await page.keyboard.press("Escape");
      assert.equal(await menuBox(page), null);
      await page.mouse.click(400, 300, { button: "right" });
      await page.click("#menu button:has-text('Split pane down')");
      await session.waitForCalls("pty_spawn", 2);
      assert.equal(await page.$eval(".tabview.on", (el) => el.classList.contains("col")), true);
    } finally {
      await session.close();
    }
  });
});

describe("the keyboard after a menu", () => {
  // Which pane (or other element) has the keyboard, and whether a typed key reaches the shell.
  const focused = (page) =>
    page.evaluate(() => {
      const active = document.activeElement;
      const panes = [...document.querySelectorAll(".tabview.on .pane")];
      const pane = panes.findIndex((el) => el.contains(active));
      if (pane >= 0) return "pane " + pane;
      return active === document.body || !active ? "nothing" : active.id || active.tagName;
    });
  const rows = [
    { name: "Select all gives the keyboard back to the pane", entry: "Select all", want: "pane 0", typed: true },
    { name: "Clear screen gives the keyboard back to the pane", entry: "Clear screen", want: "pane 0", typed: true },
    { name: "Escape gives the keyboard back to the pane, and reaches no shell", escape: true, want: "pane 0", typed: true },
    { name: "Find keeps the keyboard in the find bar", entry: "Find in output", want: "findInput", typed: false },
    { name: "a new pane keeps the keyboard", entry: "Split pane right", want: "pane 1", typed: true },
  ];
  for (const row of rows) {
    test(row.name, async () => {
      const session = await stack.open({ bootLang: "en", viewport: VIEWPORT });
      const page = session.page;
      try {
        await session.focusTerminal();
        await page.mouse.click(400, 300, { button: "right" });
        assert.ok(await menuBox(page), "the menu opened");
        if (row.escape) await page.keyboard.press("Escape");
        else await page.click(`#menu button:has-text('${row.entry}')`);
        if (row.entry === "Split pane right") await session.waitForCalls("pty_spawn", 2);
        assert.equal(await menuBox(page), null);
        assert.equal(await focused(page), row.want);
        await page.keyboard.type("q");
        await session.settle();
        const writes = (await session.calls("pty_write")).map((c) => c.args.data);
        assert.deepEqual(writes, row.typed ? ["q"] : []);
      } finally {
        await session.close();
      }
    });
  }
});

describe("the keyboard after the shell menu", () => {
  test("Escape gives the keyboard back to the pane: the keys after it reach the shell, a space opens nothing", async () => {
    const session = await stack.open({ bootLang: "en", viewport: VIEWPORT });
    const page = session.page;
    try {
      await session.focusTerminal();
      await page.click("#profiles");
      assert.ok(await menuBox(page), "the menu opened");
      await page.keyboard.press("Escape");
      assert.equal(await menuBox(page), null);
      assert.equal(await page.evaluate(() => document.querySelector(".tabview.on .pane").contains(document.activeElement)), true);
      await page.keyboard.type(" q");
      await session.settle();
      assert.equal(await menuBox(page), null, "the space went to the shell, not to the button");
      const writes = (await session.calls("pty_write")).map((c) => c.args.data);
      assert.deepEqual(writes, [" ", "q"]);
    } finally {
      await session.close();
    }
  });
});

describe("notices", () => {
  test("a new notice replaces the old one and stays its full time", async () => {
    const session = await stack.open({ bootLang: "en", shells: [] });
    const page = session.page;
    const notice = () => page.evaluate(() => (document.getElementById("toast").hidden ? null : document.getElementById("toast").textContent));
    try {
      await session.output(1, "hello clipboard world\r\n", "hello clipboard world");
      await selectWord(session, 6);
      await page.clock.install();
      await page.clock.pauseAt(Date.now() + 60000);

      await page.click("#profiles");
      assert.equal(await notice(), "No shell found.");
      assert.equal(await menuBox(page), null, "an empty shell list opens no menu");
      await page.clock.runFor(2000);
      await session.focusTerminal();
      await page.keyboard.press("Control+Shift+KeyC");
      await page.waitForFunction(() => document.getElementById("toast").textContent === "Copied.");
      // Past the first notice's time: the second one must not be hidden by the first's timer.
      await page.clock.runFor(1500);
      assert.equal(await notice(), "Copied.");
      await page.clock.runFor(1600);
      assert.equal(await notice(), "Copied.");
      await page.clock.runFor(200);
      assert.equal(await notice(), null);
      assert.equal(await page.$$eval("#toast", (list) => list.length), 1, "one notice line for the page");
    } finally {
      await session.close();
    }
  });

  test("activating a link copies it and opens nothing", async () => {
    const session = await stack.open({ bootLang: "en" });
    const page = session.page;
    try {
      await session.output(1, "docs at https://example.org/docs/start now\r\n", "example.org");
      const [spawn] = await session.calls("pty_spawn");
      const screen = await page.locator(".pane .xterm-screen").boundingBox();
      const cellWidth = screen.width / spawn.args.cols;
      const cellHeight = screen.height / spawn.args.rows;
      const x = screen.x + cellWidth * 15.5;
      const y = screen.y + cellHeight / 2;
      await page.mouse.move(x - 40, y);
      await page.mouse.move(x, y, { steps: 3 });
      await page.waitForFunction(() => document.querySelector(".xterm-screen").classList.contains("xterm-cursor-pointer"));
      await page.mouse.click(x, y);
      await page.waitForFunction(() => !document.getElementById("toast").hidden);
      assert.equal(await page.textContent("#toast"), "Link copied (this app works offline and does not open a browser).");
      assert.equal(await session.clipboard(), "https://example.org/docs/start");
      assert.equal(session.context.pages().length, 1);
    } finally {
      await session.close();
    }
  });
});

describe("mouse and clipboard settings", () => {
  test("with right-click pastes on, a right-click pastes and opens no menu", async () => {
    const session = await stack.open({ storage: { rightPaste: true } });
    const page = session.page;
    try {
      await session.setClipboard("pasted by the mouse");
      await page.mouse.click(400, 300, { button: "right" });
      const [write] = await session.waitForCalls("pty_write", 1);
      assert.deepEqual(write.args, { id: 1, data: "pasted by the mouse" });
      assert.equal(await menuBox(page), null);
    } finally {
      await session.close();
    }
  });

  // The events WebKitGTK sends for a middle click: the press, a paste event carrying the
  // clipboard, then the insertion of the primary selection into the widget's text area. A paste
  // without a middle press (the engine's own paste key) keeps its event's text.
  const pasteRows = [
    { name: "a middle click pastes the primary selection, not the clipboard", middle: true, want: ["the primary selection"] },
    { name: "a paste without a middle click pastes its own text", middle: false, want: ["the clipboard\rsecond line\r"] },
  ];
  for (const row of pasteRows) {
    test(row.name, async () => {
      const session = await stack.open();
      const page = session.page;
      try {
        await page.evaluate((middle) => {
          const screen = document.querySelector(".tabview.on .pane .xterm-screen");
          const area = document.querySelector(".tabview.on .pane textarea");
          if (middle) {
            for (const type of ["mousedown", "mouseup"])
              screen.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, button: 1, buttons: type === "mousedown" ? 4 : 0 }));
          }
          area.focus();
          const data = new DataTransfer();
          data.setData("text/plain", "the clipboard\nsecond line\n");
          area.dispatchEvent(new ClipboardEvent("paste", { bubbles: true, cancelable: true, clipboardData: data }));
          if (middle) {
            area.dispatchEvent(
              new InputEvent("beforeinput", { bubbles: true, cancelable: true, inputType: "insertFromPaste", data: "the primary selection" }),
            );
          }
        }, row.middle);
        await session.settle();
        assert.deepEqual((await session.calls("pty_write")).map((c) => c.args.data), row.want);
        assert.equal(await page.$eval(".tabview.on .pane textarea", (area) => area.value), "");
      } finally {
        await session.close();
      }
    });
  }

  const copyRows = [
    { copyOnSelect: true, want: "clipboard" },
    { copyOnSelect: false, want: "untouched" },
  ];
  for (const row of copyRows) {
    test(`copy on select ${row.copyOnSelect ? "on" : "off"}`, async () => {
      const session = await stack.open({ storage: { copyOnSelect: row.copyOnSelect } });
      try {
        await session.setClipboard("untouched");
        await session.output(1, "hello clipboard world\r\n", "hello clipboard world");
        await selectWord(session, 6);
        if (row.copyOnSelect) await session.page.waitForFunction(() => navigator.clipboard.readText().then((t) => t === "clipboard"));
        await session.settle();
        assert.equal(await session.clipboard(), row.want);
        assert.equal(await session.page.isHidden("#toast"), true, "copying on select is quiet");
      } finally {
        await session.close();
      }
    });
  }
});
