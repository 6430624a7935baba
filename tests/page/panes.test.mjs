// Tabs, panes and the session behind each pane.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { sharedStack } from "./harness.mjs";

const stack = sharedStack();

const EXITED = "[The shell has ended — press any key to close, or open a new tab.]";

describe("sessions", () => {
  test("the first spawn carries the fitted size of the pane", async () => {
    const session = await stack.open({ viewport: { width: 1100, height: 700 } });
    try {
      const [spawn] = await session.calls("pty_spawn");
      const { cols, rows } = spawn.args;
      assert.ok(cols > 80 && rows > 24, `spawned at ${cols}x${rows}`);
      // Shrinking and restoring the window refits the pane; the size it comes back to is the size
      // a fit gives for this window, and it must be the size the session started with.
      const before = (await session.calls("pty_resize")).length;
      await session.page.setViewportSize({ width: 640, height: 420 });
      await session.waitForCalls("pty_resize", before + 1);
      await session.page.setViewportSize({ width: 1100, height: 700 });
      await session.page.waitForFunction(
        ([count, c, r]) => {
          const resizes = window.__stub.calls.filter((call) => call.cmd === "pty_resize").slice(count);
          const last = resizes.at(-1);
          return last && last.args.cols === c && last.args.rows === r;
        },
        [before + 1, cols, rows],
      );
      for (const call of await session.calls("pty_resize")) assert.equal(call.args.id, 1);
    } finally {
      await session.close();
    }
  });

  test("typing reaches the session, and the shell's window title names the tab", async () => {
    const session = await stack.open();
    try {
      await session.page.keyboard.type("ls");
      await session.page.keyboard.press("Enter");
      const writes = await session.waitForCalls("pty_write", 3);
      assert.deepEqual(writes.map((c) => c.args), [
        { id: 1, data: "l" },
        { id: 1, data: "s" },
        { id: 1, data: "\r" },
      ]);
      await session.output(1, "\x1b]0;vim notes.txt\x07");
      await session.page.waitForFunction(() => document.querySelector("#tabs .ttl").textContent === "vim notes.txt");
    } finally {
      await session.close();
    }
  });

  test("after pty-exit the pane shows the notice and the next key ends it with its old id", async () => {
    const session = await stack.open();
    try {
      await session.emit("pty-exit", { id: 1 });
      await session.waitForPaneText(EXITED);
      assert.equal((await session.tabs())[0].dead, true);
      // The session is no longer the pane's: late output is dropped.
      await session.output(1, "late output\r\n");
      assert.equal((await session.calls("pty_kill")).length, 0, "the backend keeps the session until the pane closes");

      await session.page.keyboard.press("a");
      const [kill] = await session.waitForCalls("pty_kill", 1);
      assert.deepEqual(kill.args, { id: 1 });
      assert.equal((await session.calls("pty_write")).length, 0, "the key is not sent to the ended shell");
      // It was the only pane of the only tab: a fresh tab with a new session takes its place.
      const spawns = await session.waitForCalls("pty_spawn", 2);
      assert.equal(spawns.length, 2);
      const tabs = await session.tabs();
      assert.equal(tabs.length, 1);
      assert.equal(tabs[0].dead, false);
      assert.doesNotMatch((await session.paneTexts())[0], /late output/);
      assert.deepEqual(session.errors, []);
    } finally {
      await session.close();
    }
  });

  test("a tab turns dead only once all its panes have ended", async () => {
    const session = await stack.open();
    try {
      await session.page.keyboard.press("Alt+Shift+KeyD");
      await session.waitForCalls("pty_spawn", 2);
      await session.page.waitForFunction(() => window.__stub.calls.length && document.querySelectorAll(".pane").length === 2);
      await session.emit("pty-exit", { id: 1 });
      await session.settle();
      assert.equal((await session.tabs())[0].dead, false);
      await session.emit("pty-exit", { id: 2 });
      await session.settle();
      assert.equal((await session.tabs())[0].dead, true);
      const dot = await session.page.$eval("#tabs .tab .dot", (el) => getComputedStyle(el).backgroundColor);
      assert.equal(dot, "rgb(196, 43, 28)");
    } finally {
      await session.close();
    }
  });

  test("a pane closed while its spawn is pending ends that session when the id arrives", async () => {
    const session = await stack.open({ holdSpawns: true });
    const page = session.page;
    try {
      await page.waitForFunction(() => window.__stub.pending.length === 1);
      await page.keyboard.type("x");
      await session.settle();
      assert.equal((await session.calls("pty_write")).length, 0, "input before the session exists is dropped");

      await page.keyboard.press("Control+Shift+KeyW");
      await page.waitForFunction(() => window.__stub.pending.length === 2);
      await page.evaluate(() => window.__stub.pending[0].resolve({ id: 7, shell: "/bin/bash" }));
      const [kill] = await session.waitForCalls("pty_kill", 1);
      assert.deepEqual(kill.args, { id: 7 });

      await page.evaluate(() => window.__stub.pending[1].resolve({ id: 8, shell: "/bin/bash" }));
      await session.output(8, "second session\r\n", "second session");
      await session.output(7, "orphan\r\n");
      await session.settle();
      assert.doesNotMatch((await session.paneTexts())[0], /orphan/);
      assert.equal((await session.calls("pty_kill")).length, 1);
    } finally {
      await session.close();
    }
  });

  test("a spawn that fails leaves a dead pane with the error in red; a key closes it", async () => {
    const error = "terminal commands are only available in the Terminal app";
    const session = await stack.open({ failures: { pty_spawn: error } });
    try {
      await session.waitForPaneText("Could not start the shell: " + error);
      const colour = await session.page.$eval(".xterm-rows span", (el) => getComputedStyle(el).color);
      assert.equal(colour, "rgb(197, 15, 31)", "campbell's red");
      assert.equal((await session.tabs())[0].dead, true);
      await session.page.keyboard.press("q");
      await session.waitForCalls("pty_spawn", 2);
      assert.equal((await session.calls("pty_kill")).length, 0, "a pane that never had a session kills none");
    } finally {
      await session.close();
    }
  });
});

describe("output", () => {
  // While a pane has a backlog it draws less often; what it shows in the end must still be the
  // end of the output, with or without a selection on the screen.
  const rows = [{ select: false }, { select: true }];
  for (const row of rows) {
    test(`a burst of megabytes ends drawn to its last line${row.select ? " with a selection on the screen" : ""}`, async () => {
      const session = await stack.open();
      try {
        await session.output(1, "first screen\r\n", "first screen");
        if (row.select) {
          const box = await session.page.locator(".pane .xterm-screen").boundingBox();
          await session.page.mouse.move(box.x + 5, box.y + 5);
          await session.page.mouse.down();
          await session.page.mouse.move(box.x + 200, box.y + 5);
          await session.page.mouse.up();
        }
        const line = "0123456789 abcdefghijklmnopqrstuvwxyz ".repeat(3) + "\r\n";
        // The last line comes inside the one large write, so nothing written after it can draw it.
        const burst = line.repeat(Math.ceil((4 << 20) / line.length)) + "the very last line\r\n";
        await session.emit("pty-data", { id: 1, data: burst });
        await session.page.waitForFunction(() => document.body.innerText.includes("the very last line"));
      } finally {
        await session.close();
      }
    });
  }
});

describe("keystrokes first", () => {
  // Another pane's output waits for an echo, but not for one that never comes.
  test("a key without an echo holds another pane's output back only for a moment", async () => {
    const session = await stack.open();
    try {
      await session.page.keyboard.press("Alt+Shift+KeyD");
      await session.waitForCalls("pty_spawn", 2);
      await session.page.keyboard.type("q");
      await session.waitForCalls("pty_write", 1);
      const burst = "a line of output in the other pane\r\n".repeat(50000) + "the other pane's last line\r\n";
      await session.emit("pty-data", { id: 1, data: burst });
      await session.page.waitForFunction(() => document.body.innerText.includes("the other pane's last line"));
    } finally {
      await session.close();
    }
  });
});

describe("splitting", () => {
  const rows = [
    { name: "four splits right stop at four panes", keys: ["D", "D", "D", "D", "-"], panes: 4, stacked: false },
    { name: "split down makes a stacked tab, and a later split right adds to the stack", keys: ["-", "D"], panes: 3, stacked: true },
    { name: "split with + and =", keys: ["Equal", "Shift+Equal"], panes: 3, stacked: false },
  ];
  for (const row of rows) {
    test(row.name, async () => {
      const session = await stack.open();
      try {
        for (const key of row.keys) {
          const code = { D: "KeyD", "-": "Minus", Equal: "Equal", "Shift+Equal": "Equal" }[key];
          await session.page.keyboard.press("Alt+Shift+" + code);
        }
        await session.page.waitForFunction((n) => document.querySelectorAll(".pane").length === n, row.panes);
        await session.waitForCalls("pty_spawn", row.panes);
        await session.settle();
        assert.equal((await session.calls("pty_spawn")).length, row.panes);
        const boxes = await session.page.$$eval(".pane", (list) => list.map((el) => el.getBoundingClientRect().toJSON()));
        const sameColumn = boxes.every((box) => box.x === boxes[0].x);
        assert.equal(sameColumn, row.stacked);
        // Each new pane takes the focus and, with more than one pane, the focus ring.
        const focused = await session.page.$$eval(".pane", (list) => list.map((el) => el.classList.contains("focus")));
        assert.deepEqual(focused, boxes.map((_, i) => i === boxes.length - 1));
      } finally {
        await session.close();
      }
    });
  }

  test("in Persian the first pane is the rightmost; inside, panes run left to right", async () => {
    const session = await stack.open({ bootLang: "fa" });
    try {
      await session.page.keyboard.press("Alt+Shift+KeyD");
      await session.page.waitForFunction(() => document.querySelectorAll(".pane").length === 2);
      const state = await session.page.$$eval(".pane", (list) =>
        list.map((el) => ({ x: el.getBoundingClientRect().x, dir: getComputedStyle(el).direction })),
      );
      assert.ok(state[0].x > state[1].x);
      assert.deepEqual(state.map((s) => s.dir), ["ltr", "ltr"]);
    } finally {
      await session.close();
    }
  });

  test("Alt+arrows move the focus between panes in creation order, wrapping", async () => {
    const session = await stack.open();
    try {
      await session.page.keyboard.press("Alt+Shift+KeyD");
      await session.page.keyboard.press("Alt+Shift+KeyD");
      await session.page.waitForFunction(() => document.querySelectorAll(".pane").length === 3);
      const focusedIndex = () =>
        session.page.evaluate(() => [...document.querySelectorAll(".pane")].findIndex((el) => el.contains(document.activeElement)));
      const steps = [
        ["Alt+ArrowRight", 0],
        ["Alt+ArrowDown", 1],
        ["Alt+ArrowLeft", 0],
        ["Alt+ArrowUp", 2],
      ];
      for (const [key, want] of steps) {
        await session.page.keyboard.press(key);
        assert.equal(await focusedIndex(), want, key);
      }
      assert.equal((await session.calls("pty_write")).length, 0);
    } finally {
      await session.close();
    }
  });
});

describe("closing tabs", () => {
  // Tabs are named by their position at creation; "select" picks the current tab before the close.
  const rows = [
    { name: "closing the current last tab selects the one before it", tabs: 3, select: 2, close: 2, how: "cross", want: 1 },
    { name: "closing the current first tab selects the new first", tabs: 3, select: 0, close: 0, how: "cross", want: 1 },
    { name: "closing a tab that is not current keeps the current one", tabs: 3, select: 2, close: 0, how: "cross", want: 2 },
    { name: "a middle click closes the tab under it", tabs: 3, select: 1, close: 1, how: "middle", want: 0 },
    { name: "the tab menu's close entry", tabs: 2, select: 1, close: 1, how: "menu", want: 0 },
  ];
  for (const row of rows) {
    test(row.name, async () => {
      const session = await stack.open();
      const page = session.page;
      try {
        for (let i = 1; i < row.tabs; i++) {
          await page.keyboard.press("Control+Shift+KeyT");
          await session.waitForCalls("pty_spawn", i + 1);
        }
        const ids = (await session.tabs()).map((tab) => tab.id);
        await page.click(`#tabs .tab[data-k="${ids[row.select]}"] .ttl`);
        const target = `#tabs .tab[data-k="${ids[row.close]}"]`;
        if (row.how === "cross") await page.click(target + " .x");
        else if (row.how === "middle") await page.click(target + " .ttl", { button: "middle" });
        else {
          await page.click(target + " .ttl", { button: "right" });
          await page.click("#menu button:last-of-type");
        }
        const tabs = await session.tabs();
        assert.deepEqual(tabs.map((tab) => tab.id), ids.filter((_, i) => i !== row.close));
        assert.deepEqual(tabs.filter((tab) => tab.on).map((tab) => tab.id), [ids[row.want]]);
        // The shown view is the selected tab's, and its pane has the keyboard.
        const shown = await page.$$eval(".tabview", (list) => list.filter((el) => el.classList.contains("on")).length);
        assert.equal(shown, 1);
        const [kill] = await session.calls("pty_kill");
        assert.deepEqual(kill.args, { id: row.close + 1 }, "the closed tab's session ends");
      } finally {
        await session.close();
      }
    });
  }

  test("closing a tab ends every session in it", async () => {
    const session = await stack.open();
    try {
      await session.page.keyboard.press("Alt+Shift+KeyD");
      await session.waitForCalls("pty_spawn", 2);
      await session.page.waitForFunction(() => document.querySelectorAll(".pane").length === 2);
      await session.settle();
      await session.page.click("#tabs .tab .x");
      const kills = await session.waitForCalls("pty_kill", 2);
      assert.deepEqual(kills.map((c) => c.args.id).sort(), [1, 2]);
      await session.waitForCalls("pty_spawn", 3);
      assert.equal((await session.tabs()).length, 1, "the page always keeps one tab");
    } finally {
      await session.close();
    }
  });

  test("renaming a tab, and a blank name restores the automatic title", async () => {
    const session = await stack.open();
    const page = session.page;
    try {
      const answers = ["  build <logs>  ", "   "];
      page.on("dialog", (dialog) => dialog.accept(answers.shift()));
      for (const want of ["build <logs>", "Bash"]) {
        await page.click("#tabs .tab .ttl", { button: "right" });
        await page.click("#menu button:first-of-type");
        assert.equal((await session.tabs())[0].title, want);
      }
    } finally {
      await session.close();
    }
  });
});

describe("the tab's close button", () => {
  const LOGIN = [{ id: "login", name: "shell-login", path: "/bin/sh" }];
  // The boxes of the first tab and of its close button, once the tab shows `title`.
  async function boxes(page, title) {
    await page.waitForFunction((want) => document.querySelector("#tabs .tab .ttl").textContent === want, title);
    return page.$eval("#tabs .tab", (tab) => ({
      tab: tab.getBoundingClientRect().toJSON(),
      close: tab.querySelector(".x").getBoundingClientRect().toJSON(),
    }));
  }
  const rows = [
    { name: "German login shell", lang: "de", title: "Anmelde-Shell" },
    { name: "a title the shell set", lang: "en", osc: "make: building the release", title: "make: building the release" },
    { name: "a renamed tab", lang: "en", rename: "Renamed by the user", title: "Renamed by the user" },
    { name: "a renamed tab with a long name", lang: "en", rename: "A tab name much longer than any tab could show", title: "A tab name much longer than any tab could show" },
    { name: "Persian login shell", lang: "fa", title: "پوستهٔ ورودِ کاربر" },
    { name: "a renamed tab in Persian", lang: "fa", rename: "زبانهٔ کارهایِ روزانهٔ سرور", title: "زبانهٔ کارهایِ روزانهٔ سرور" },
  ];
  for (const row of rows) {
    test(`lies inside the tab: ${row.name}`, async () => {
      const session = await stack.open({ bootLang: row.lang, shells: LOGIN });
      const page = session.page;
      try {
        if (row.osc) await session.output(1, `\x1b]0;${row.osc}\x07`);
        if (row.rename) {
          page.once("dialog", (dialog) => dialog.accept(row.rename));
          await page.click("#tabs .tab .ttl", { button: "right" });
          await page.click("#menu button:first-of-type");
        }
        const { tab, close } = await boxes(page, row.title);
        const where = JSON.stringify({ tab, close });
        assert.ok(close.left >= tab.left && close.right <= tab.right, where);
        assert.ok(close.top >= tab.top && close.bottom <= tab.bottom, where);
        assert.ok(tab.width >= 120 && tab.width <= 240, where);
      } finally {
        await session.close();
      }
    });
  }
});
