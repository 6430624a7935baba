// A stub browser window for running the desktop bridge script under node: the location, document,
// storage, timers, fetch and the shell's two command objects are plain objects the tests set up
// and inspect. One Page is one document; a navigation is a new Page.
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

export const PLATFORM_DOMAIN = "tovik.io";

// Filled the way the shell fills it before injecting it.
export function bridgeScript() {
  const text = fs
    .readFileSync(path.join(here, "desktop_bridge.js"), "utf8")
    .replaceAll("@PLATFORM_DOMAIN@", PLATFORM_DOMAIN);
  const left = /@[A-Z_]+@/.exec(text);
  if (left) throw new Error("placeholder left unfilled: " + left[0]);
  return text;
}

export class MemoryStorage {
  constructor(entries = {}) {
    this.entries = new Map(Object.entries(entries));
  }
  getItem(key) {
    return this.entries.has(key) ? this.entries.get(key) : null;
  }
  setItem(key, value) {
    this.entries.set(key, String(value));
  }
  removeItem(key) {
    this.entries.delete(key);
  }
}

// Another window, such as an embedded frame that posts to ours.
export class OtherWindow {
  constructor() {
    this.posted = [];
  }
  postMessage(data, targetOrigin) {
    this.posted.push({ data: structuredClone(data), targetOrigin });
  }
}

// Matches selectors of the form tag[attr="value"][attr="value"] against the page's elements.
function matches(selector, element) {
  const tag = /^[a-z]+/.exec(selector);
  if (!tag || tag[0] !== element.tag) return false;
  const rest = selector.slice(tag[0].length);
  const attribute = /\[([a-z-]+)="([^"]*)"\]/g;
  let consumed = 0;
  for (let m; (m = attribute.exec(rest)); ) {
    if (m.index !== consumed) return false;
    consumed += m[0].length;
    if (element.attributes[m[1]] !== m[2]) return false;
  }
  return consumed === rest.length;
}

export class Page {
  // href: the document's address; origin: its origin when the URL parser would not give it (the
  // shell's own scheme); commands: command name -> function(args) giving the result, throwing
  // or returning a promise; pageApi/internals: whether the shell's command objects are there;
  // storage: a MemoryStorage, or "broken" for a session storage that throws when touched.
  constructor({
    href = "https://app.tovik.io/app/terminal",
    origin,
    referrer = "",
    readyState = "loading",
    elements = [],
    topFrame = true,
    pageApi = true,
    internals = true,
    commands = {},
    storage = new MemoryStorage(),
    panelUrl,
    fetch,
    clock = { now: 1700000000000 },
  } = {}) {
    this.calls = [];
    this.posted = [];
    this.replaced = [];
    this.frames = [];
    this.timers = [];
    this.listeners = new Map();
    this.commands = commands;
    this.clock = clock;
    this.fetches = [];
    this.elements = elements;

    const page = this;
    const url = new URL(href);
    const location = {
      href: url.href,
      origin: origin === undefined ? url.origin : origin,
      pathname: url.pathname,
      replace(address) {
        page.replaced.push(String(address));
      },
    };
    const document = {
      readyState,
      referrer,
      querySelector(selector) {
        return page.elements.find((element) => matches(selector, element)) || null;
      },
    };
    const window = {
      location,
      document,
      URL,
      AbortController,
      btoa,
      addEventListener(type, listener, options) {
        const list = page.listeners.get(type) || [];
        list.push({ listener, once: !!(options && options.once) });
        page.listeners.set(type, list);
      },
      // Cloned as the engine does, which also gives objects of this realm for deepEqual.
      postMessage(data, targetOrigin) {
        page.posted.push({ data: structuredClone(data), targetOrigin });
      },
      requestAnimationFrame(callback) {
        page.frames.push(callback);
        return page.frames.length;
      },
      setTimeout(callback, delayMs) {
        page.timers.push({ callback, delayMs });
        return page.timers.length;
      },
      fetch(address, init) {
        page.fetches.push({ address, init });
        if (!fetch) return Promise.reject(new TypeError("no network in this test"));
        return fetch(address, init, page);
      },
    };
    if (storage === "broken") {
      Object.defineProperty(window, "sessionStorage", {
        get() {
          throw new Error("SecurityError: storage is disabled");
        },
      });
    } else {
      window.sessionStorage = storage;
    }
    window.window = window;
    window.top = topFrame ? window : new OtherWindow();
    if (panelUrl !== undefined) window.__TK_PANEL_URL = panelUrl;
    if (pageApi)
      window.__TOVIK__ = { core: { invoke: (cmd, args) => page.invoke("core", cmd, args) } };
    if (internals)
      window.__TOVIK_INTERNALS__ = { invoke: (cmd, args) => page.invoke("internals", cmd, args) };
    window.__now = () => page.clock.now;

    this.window = window;
    this.context = vm.createContext(window);
    // Inside the page, `window` is the context's global proxy rather than the object above; a
    // message the page posts to itself carries that as its source.
    this.self = vm.runInContext("window", this.context);
    vm.runInContext("Date.now = function () { return __now(); };", this.context);
  }

  run() {
    vm.runInContext(bridgeScript(), this.context, { filename: "desktop_bridge.js" });
    return this;
  }

  // Evaluated inside the page, so that values come from the page's own built-ins.
  evaluate(source) {
    return vm.runInContext(source, this.context);
  }

  // Arguments travel as JSON, as through the shell's bridge.
  invoke(via, cmd, args) {
    this.calls.push({ via, cmd, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)) });
    const handler = this.commands[cmd];
    if (!handler) return Promise.reject("Command " + cmd + " not found");
    try {
      return Promise.resolve(handler(args));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  callsOf(cmd) {
    return this.calls.filter((call) => call.cmd === cmd);
  }

  // A message event as the engine delivers it; by default posted by this window to itself.
  message(data, { origin, source } = {}) {
    const event = {
      data,
      origin: origin === undefined ? this.window.location.origin : origin,
      source: source === undefined ? this.self : source,
    };
    this.fire("message", event);
  }

  fire(type, event = {}) {
    const list = this.listeners.get(type) || [];
    this.listeners.set(
      type,
      list.filter((entry) => !entry.once)
    );
    for (const entry of list) entry.listener(event);
  }

  runFrames() {
    const frames = this.frames;
    this.frames = [];
    for (const callback of frames) callback(this.clock.now);
  }

  runTimers() {
    const timers = this.timers;
    this.timers = [];
    for (const timer of timers) timer.callback();
  }

  // The install bridge's replies, in the order they were posted.
  replies() {
    return this.posted.filter((post) => post.data && post.data.tovikDolmekReply === 1);
  }

  // Lets the page's promise chains run; a bounded number of turns of the event loop.
  async settle(done = () => false) {
    for (let turn = 0; turn < 200 && !done(); turn++)
      await new Promise((resolve) => setImmediate(resolve));
  }
}

// A response whose body hands out `chunks` one read at a time. beforeRead(index) runs before
// each read; with honourAbort the reader fails the way fetch's does once the signal is aborted.
export function response({ status = 200, headers = {}, chunks = [], beforeRead, honourAbort = true }) {
  return function (address, init) {
    const signal = init && init.signal;
    let index = 0;
    const lowerHeaders = new Map(
      Object.entries(headers).map(([name, value]) => [name.toLowerCase(), String(value)])
    );
    return Promise.resolve({
      ok: status >= 200 && status < 300,
      status,
      headers: {
        get(name) {
          const value = lowerHeaders.get(name.toLowerCase());
          return value === undefined ? null : value;
        },
      },
      body: {
        getReader() {
          return {
            async read() {
              if (beforeRead) await beforeRead(index);
              if (honourAbort && signal && signal.aborted) throw signal.reason;
              if (index >= chunks.length) return { done: true, value: undefined };
              return { done: false, value: chunks[index++] };
            },
          };
        },
      },
    });
  };
}

// Reproducible bytes, so that a mistake in the stream shows as a difference in content.
export function bytes(length, seed = 1) {
  const out = new Uint8Array(length);
  let state = seed >>> 0 || 1;
  for (let i = 0; i < length; i++) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    out[i] = state & 0xff;
  }
  return out;
}
