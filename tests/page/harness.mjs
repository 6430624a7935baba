// Runs the terminal page in Debian's Chromium against a stub of the application's page bridge.
// The page is served on 127.0.0.1 under the same keys as the application's asset table, so that
// every relative path the document uses resolves as it does on the application's own origin.
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const artifactsDir = process.env.TOVIK_TEST_ARTIFACTS || path.join(root, "test-artifacts");
// The build tree that scripts/test-session.sh tests: the page script is generated there.
const buildDir = process.env.TOVIK_BUILD_DIR || path.join(root, "build");

export const LINUX_SHELLS = [
  { id: "bash", name: "shell-bash", path: "/bin/bash" },
  { id: "sh", name: "shell-sh", path: "/bin/sh" },
];

const CONTENT_TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".png": "image/png",
  ".ico": "image/x-icon",
  ".txt": "text/plain; charset=utf-8",
};

function assetSources() {
  const table = JSON.parse(fs.readFileSync(path.join(root, "manifest/assets.json"), "utf8"));
  const sources = new Map();
  for (const asset of table.assets) {
    // Generated icons exist only in a build tree; the page under test references none of them.
    if (asset.source.startsWith("@icons/")) continue;
    let file = path.join(root, asset.source);
    if (asset.source.startsWith("@npm/")) file = path.join(root, "node_modules", asset.source.slice("@npm/".length));
    if (asset.source.startsWith("@web/")) {
      file = path.join(buildDir, "generated/web", asset.source.slice("@web/".length));
      // Served as missing, the page would only fail later and for no visible reason.
      if (!fs.existsSync(file)) throw new Error(file + " is missing: build " + buildDir + " first (scripts/setup.sh)");
    }
    sources.set(asset.key, file);
  }
  return sources;
}

export async function startServer() {
  const sources = assetSources();
  const server = http.createServer((request, response) => {
    const pathname = new URL(request.url, "http://127.0.0.1").pathname;
    const file = sources.get(pathname === "/" ? "/index.html" : pathname);
    if (!file || !fs.existsSync(file)) {
      response.writeHead(404, { "content-type": "text/plain" });
      response.end("not found");
      return;
    }
    const type = CONTENT_TYPES[path.extname(file)] || "application/octet-stream";
    response.writeHead(200, { "content-type": type, "cache-control": "no-store" });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = "http://127.0.0.1:" + server.address().port;
  return { origin, close: () => new Promise((resolve) => server.close(resolve)) };
}

function findOnPath(name) {
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch (_) {
      // Not in this directory.
    }
  }
  throw new Error(name + " not found on PATH (Debian package chromium)");
}

export function launchBrowser() {
  const args = [
    "--disable-gpu",
    "--disable-background-networking",
    "--disable-component-update",
    "--no-first-run",
    "--disable-sync",
  ];
  // Chromium refuses to start its sandbox as root.
  if (process.getuid && process.getuid() === 0) args.unshift("--no-sandbox");
  return chromium.launch({ executablePath: findOnPath("chromium"), headless: true, args });
}

// Runs in the page before any of its scripts. Stands in for the application: records every
// command, answers it as the backend would, and delivers events through whichever listen path
// the page chose.
function installStub(config) {
  const define = (name, value) =>
    Object.defineProperty(Navigator.prototype, name, { get: () => value, configurable: true });
  if (config.browserLang !== undefined) {
    define("language", config.browserLang);
    define("languages", [config.browserLang]);
  }
  if (config.platform !== undefined) define("platform", config.platform);
  // Seeded once per tab, so that a reload sees what the page itself stored.
  if (config.storage !== undefined && !sessionStorage.getItem("stub.seeded")) {
    sessionStorage.setItem("stub.seeded", "1");
    if (config.storage === null) localStorage.removeItem("tk.term.cfg");
    else localStorage.setItem("tk.term.cfg", typeof config.storage === "string" ? config.storage : JSON.stringify(config.storage));
  }
  if (config.bootLang !== undefined) window.__TK_BOOT_LANG = config.bootLang;

  // What the test reads back about the keys it pressed: whether the page cancelled each key-down,
  // and whether any character still reached a text field.
  window.__keys = { downs: [], typed: [] };
  window.addEventListener("keydown", (ev) => window.__keys.downs.push({ key: ev.key, prevented: ev.defaultPrevented }));
  for (const type of ["keypress", "beforeinput", "input"]) {
    window.addEventListener(type, (ev) => window.__keys.typed.push(type + ":" + (ev.key || ev.data || "")), true);
  }

  if (config.bridge === "none") return;

  const callbacks = new Map();
  let nextCallback = 1;
  function transformCallback(callback, once) {
    const id = nextCallback++;
    callbacks.set(id, { callback, once: !!once });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  function runCallback(id, data) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.callback(data);
  }

  const stub = {
    calls: [],
    listeners: [],
    pending: [],
    nextPty: 0,
    shells: config.shells,
    failures: config.failures || {},
    holdSpawns: !!config.holdSpawns,
    // Writes refused as a session with a full input queue refuses them, and how many writes were
    // on their way at once at most.
    refuseInput: config.refuseInput || 0,
    writesInFlight: 0,
    mostWritesInFlight: 0,
  };
  function answer(cmd, args) {
    if (Object.prototype.hasOwnProperty.call(stub.failures, cmd)) return Promise.reject(stub.failures[cmd]);
    if (cmd === "pty_shells") return Promise.resolve({ shells: stub.shells });
    if (cmd === "pty_spawn") {
      if (stub.holdSpawns) return new Promise((resolve, reject) => stub.pending.push({ args, resolve, reject }));
      stub.nextPty += 1;
      return Promise.resolve({ id: stub.nextPty, shell: args.shell || "/bin/bash" });
    }
    if (cmd === "plugin:event|listen") {
      stub.listeners.push({ event: args.event, handler: args.handler });
      return Promise.resolve(stub.listeners.length);
    }
    return Promise.resolve(null);
  }
  function invoke(cmd, args) {
    stub.calls.push({ cmd, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)) });
    if (cmd !== "pty_write") return answer(cmd, args);
    stub.writesInFlight += 1;
    stub.mostWritesInFlight = Math.max(stub.mostWritesInFlight, stub.writesInFlight);
    // Every other write is refused while refusals are left, so that each refused piece is then
    // taken on its next try.
    const refused = stub.refuseInput > 0 && !stub.refusedLast;
    stub.refusedLast = refused;
    if (refused) {
      stub.refuseInput -= 1;
      stub.calls.at(-1).refused = true;
    }
    const result = refused ? Promise.reject("terminal input full: the program has not read the last 8 MiB written to it") : answer(cmd, args);
    // Settles after the page's own handlers would have run had it sent further writes meanwhile.
    return new Promise((resolve, reject) => setTimeout(() => {
      stub.writesInFlight -= 1;
      result.then(resolve, reject);
    }, 1));
  }
  stub.emit = (event, payload) => {
    for (const listener of stub.listeners) {
      if (listener.event === event) runCallback(listener.handler, { event, id: 1, payload });
    }
  };
  window.__stub = stub;
  window.__TOVIK_INTERNALS__ = Object.freeze({ invoke, transformCallback, unregisterCallback, runCallback });
  if (config.bridge === "api") {
    window.__TOVIK__ = Object.freeze({
      core: Object.freeze({ invoke }),
      event: Object.freeze({
        listen(event, handler) {
          stub.listeners.push({ event, handler: transformCallback(handler, false), viaApi: true });
          return Promise.resolve(() => {});
        },
      }),
    });
  }
}

// Opens the page in a fresh browser context. Options: bridge ("api", "raw" or "none"), bootLang,
// browserLang, platform, storage (the stored settings record), shells, failures (command to
// error text), holdSpawns, refuseInput (how many writes to refuse as a full input queue does),
// viewport.
// The server and the browser that the tests of one file share: started before its first test and
// ended after its last. `open(options)` opens the page as openPage does.
export function sharedStack() {
  const stack = {
    server: undefined,
    browser: undefined,
    open: (options) => openPage(stack.browser, stack.server.origin, options),
  };
  before(async () => {
    stack.server = await startServer();
    stack.browser = await launchBrowser();
  });
  after(async () => {
    await stack.browser?.close();
    await stack.server?.close();
  });
  return stack;
}

export async function openPage(browser, origin, options = {}) {
  const config = {
    bridge: options.bridge || "api",
    bootLang: "bootLang" in options ? options.bootLang : "en",
    browserLang: options.browserLang,
    platform: options.platform,
    storage: options.storage,
    shells: options.shells || LINUX_SHELLS,
    failures: options.failures,
    holdSpawns: options.holdSpawns,
    refuseInput: options.refuseInput,
  };
  const context = await browser.newContext({ viewport: options.viewport || { width: 1100, height: 700 } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.addInitScript(installStub, config);
  if (options.beforeLoad) await options.beforeLoad(page);
  await page.goto(origin + "/");
  const session = new PageSession(page, context, errors);
  if (config.bridge !== "none" && !options.holdSpawns && !options.failures?.pty_spawn) await session.waitForCalls("pty_spawn", 1);
  return session;
}

export class PageSession {
  constructor(page, context, errors) {
    this.page = page;
    this.context = context;
    this.errors = errors;
  }

  close() {
    return this.context.close();
  }

  calls(cmd) {
    return this.page.evaluate((name) => window.__stub.calls.filter((c) => !name || c.cmd === name), cmd);
  }

  async waitForCalls(cmd, count) {
    await this.page.waitForFunction(
      ([name, n]) => window.__stub.calls.filter((c) => c.cmd === name).length >= n,
      [cmd, count],
    );
    return this.calls(cmd);
  }

  emit(event, payload) {
    return this.page.evaluate(([name, data]) => window.__stub.emit(name, data), [event, payload]);
  }

  // Sends output as the session's reader would and waits until the widget has drawn it.
  async output(id, data, expectText) {
    await this.emit("pty-data", { id, data });
    if (expectText) await this.page.waitForFunction((text) => document.body.innerText.includes(text), expectText);
  }

  // The text that the widgets' DOM renderer shows, one string per pane of the visible tab.
  paneTexts() {
    return this.page.$$eval(".tabview.on .pane", (panes) =>
      panes.map((pane) => {
        const rows = pane.querySelector(".xterm-rows");
        return rows ? Array.from(rows.children, (row) => row.textContent.replace(/\u00a0/g, " ")).join("\n") : "";
      }),
    );
  }

  // Waits until the visible tab's panes show the text; wrapped rows are joined back together.
  async waitForPaneText(fragment) {
    await this.page.waitForFunction(
      (text) =>
        Array.from(document.querySelectorAll(".tabview.on .pane .xterm-rows > div"), (row) =>
          row.textContent.replace(/\u00a0/g, " "),
        )
          .join("")
          .includes(text),
      fragment,
    );
  }

  tabs() {
    return this.page.$$eval("#tabs .tab", (list) =>
      list.map((tab) => ({
        id: tab.getAttribute("data-k"),
        on: tab.classList.contains("on"),
        dead: tab.classList.contains("dead"),
        title: tab.querySelector(".ttl").textContent,
      })),
    );
  }

  stored() {
    return this.page.evaluate(() => JSON.parse(localStorage.getItem("tk.term.cfg") || "null"));
  }

  keyLog() {
    return this.page.evaluate(() => {
      const log = window.__keys;
      window.__keys = { downs: [], typed: [] };
      return log;
    });
  }

  focusTerminal(index = 0) {
    return this.page.locator(".tabview.on .pane").nth(index).locator("textarea").focus();
  }

  async selectFirstRow() {
    const box = await this.page.locator(".tabview.on .pane .xterm-screen").first().boundingBox();
    await this.page.mouse.move(box.x + 2, box.y + 6);
    await this.page.mouse.down();
    await this.page.mouse.move(box.x + 160, box.y + 6, { steps: 4 });
    await this.page.mouse.up();
  }

  clipboard() {
    return this.page.evaluate(() => navigator.clipboard.readText());
  }

  setClipboard(text) {
    return this.page.evaluate((value) => navigator.clipboard.writeText(value), text);
  }

  // One round trip through the page's task queue: whatever a key press set off synchronously or
  // in the next task has happened by then.
  settle() {
    return this.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
  }
}
