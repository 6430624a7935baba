// The document's two modes and the start sequence.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { sharedStack } from "./harness.mjs";

const stack = sharedStack();

describe("without a bridge", () => {
  test("only the landing card shows, in Persian, and nothing is called", async () => {
    const requests = [];
    const session = await stack.open({
      bridge: "none",
      beforeLoad: (page) => page.on("request", (request) => requests.push(new URL(request.url()).pathname)),
    });
    const page = session.page;
    try {
      await page.waitForLoadState("load");
      const state = await page.evaluate(() => ({
        mode: document.documentElement.className,
        lang: document.documentElement.lang,
        dir: document.documentElement.dir,
        title: document.title,
        standards: document.compatMode,
        landingShown: getComputedStyle(document.getElementById("landing")).display !== "none",
        appShown: getComputedStyle(document.getElementById("app")).display !== "none",
        terminals: document.querySelectorAll(".xterm").length,
        tabs: document.querySelectorAll("#tabs .tab").length,
        link: document.querySelector("#landing a.get").getAttribute("href"),
        stored: localStorage.getItem("tk.term.cfg"),
        scrolls: getComputedStyle(document.body).overflowY,
      }));
      assert.deepEqual(state, {
        mode: "web",
        lang: "fa",
        dir: "rtl",
        title: "پایانه — تاویک",
        standards: "CSS1Compat",
        landingShown: true,
        appShown: false,
        terminals: 0,
        tabs: 0,
        link: "/app/dolmek-desktop/",
        stored: null,
        scrolls: "auto",
      });
      // Only the document and what it references statically: nothing the page script would
      // have asked for.
      assert.deepEqual(
        [...new Set(requests)].sort(),
        [
          "/",
          "/app.js",
          "/icon.svg",
          "/style.css",
          "/vazirmatn-var.woff2",
          "/vendor/xterm/addon-fit.js",
          "/vendor/xterm/addon-search.js",
          "/vendor/xterm/addon-web-links.js",
          "/vendor/xterm/xterm.css",
          "/vendor/xterm/xterm.js",
        ],
      );
      assert.deepEqual(session.errors, []);
    } finally {
      await session.close();
    }
  });
});

describe("start sequence", () => {
  for (const row of [
    { bridge: "api", listenCalls: [] },
    {
      bridge: "raw",
      listenCalls: [
        { event: "pty-data", target: { kind: "Any" } },
        { event: "pty-exit", target: { kind: "Any" } },
      ],
    },
  ]) {
    test(`listens, lists shells, opens the first tab and reports ready (${row.bridge} listen path)`, async () => {
      const session = await stack.open({ bridge: row.bridge });
      try {
        const calls = await session.calls();
        const listens = calls.filter((c) => c.cmd === "plugin:event|listen");
        assert.deepEqual(
          listens.map((c) => ({ event: c.args.event, target: c.args.target })),
          row.listenCalls,
        );
        for (const c of listens) assert.equal(typeof c.args.handler, "number");
        assert.deepEqual(
          calls.filter((c) => c.cmd !== "plugin:event|listen").map((c) => c.cmd),
          ["pty_shells", "tovik_app_ready", "pty_spawn"],
        );
        assert.deepEqual(calls.find((c) => c.cmd === "pty_shells").args, {});
        assert.deepEqual(calls.find((c) => c.cmd === "tovik_app_ready").args, {});
        const spawn = calls.find((c) => c.cmd === "pty_spawn").args;
        assert.deepEqual(Object.keys(spawn).sort(), ["cols", "rows", "shell"]);
        assert.equal(spawn.shell, "/bin/bash", "the first shell of the list");

        // Output events reach the pane through whichever path the page subscribed on.
        await session.output(1, "hello from the shell\r\n", "hello from the shell");
        // Ids that no pane owns are dropped.
        await session.output(99, "not mine\r\n");
        await session.settle();
        const [text] = await session.paneTexts();
        assert.match(text, /hello from the shell/);
        assert.doesNotMatch(text, /not mine/);

        const mode = await session.page.evaluate(() => ({
          cls: document.documentElement.className,
          landing: getComputedStyle(document.getElementById("landing")).display,
          app: document.getElementById("app").hidden,
        }));
        assert.deepEqual(mode, { cls: "native", landing: "none", app: false });
        assert.deepEqual(session.errors, []);
      } finally {
        await session.close();
      }
    });
  }

  test("a failed shell list still opens the first tab with the backend's default shell", async () => {
    const session = await stack.open({ failures: { pty_shells: "busy" } });
    try {
      const [spawn] = await session.calls("pty_spawn");
      assert.equal(spawn.args.shell, "");
      assert.equal((await session.calls("tovik_app_ready")).length, 1);
    } finally {
      await session.close();
    }
  });

  test("a tovik_app_ready failure changes nothing", async () => {
    const session = await stack.open({ failures: { tovik_app_ready: "no window" } });
    try {
      assert.equal((await session.tabs()).length, 1);
      assert.deepEqual(session.errors, []);
    } finally {
      await session.close();
    }
  });
});
