// What the platform's mobile shell gives its web panels, given here by the desktop shell, so the
// panels run unchanged: native speech, the launcher scope guard, the app-store install bridge and
// the ready report that closes the splash. Runs at the start of every document, before the page's
// own scripts; where it also runs in embedded frames, the guard and the ready report keep to the
// top frame.

// Speech: panels post "tovik.tts.*" messages; they are answered with the shell's speech commands.
(function () {
  "use strict";
  if (window.__TOVIK_DESKTOP_BRIDGE_INSTALLED__) return;
  window.__TOVIK_DESKTOP_BRIDGE_INSTALLED__ = true;
  window.__TOVIK_DESKTOP__ = true;

  const PLATFORM_DOMAIN = "@PLATFORM_DOMAIN@";
  const MAX_TEXT = 400;
  const DEFAULT_LANG = "fa-IR";

  function ownOrigin() {
    try {
      return String(window.location.origin);
    } catch (e) {
      return "";
    }
  }

  function isTrustedOrigin(origin) {
    if (typeof origin !== "string") return false;
    if (origin === ownOrigin()) return true;
    let host;
    try {
      host = new URL(origin).hostname;
    } catch (e) {
      return false;
    }
    return (
      host === "localhost" ||
      host === "127.0.0.1" ||
      host === PLATFORM_DOMAIN ||
      host.endsWith("." + PLATFORM_DOMAIN)
    );
  }

  function pageApiInvoke(cmd, args) {
    return window.__TOVIK__.core.invoke(cmd, args);
  }

  let probed = false;
  let available = false;

  // Asked once per document; until the answer is in, speech counts as unavailable, and a panel
  // that heard no pong speaks by itself.
  function probeNativeTts() {
    if (probed) return Promise.resolve(available);
    probed = true;
    let pending;
    try {
      pending = pageApiInvoke("tts_available", {});
    } catch (e) {
      pending = null;
    }
    if (!pending || typeof pending.then !== "function") return Promise.resolve(false);
    return pending.then(
      function (result) {
        available = !!result;
        return available;
      },
      function () {
        available = false;
        return false;
      }
    );
  }

  function quietly(cmd, args) {
    try {
      const pending = pageApiInvoke(cmd, args);
      if (pending && typeof pending.catch === "function") pending.catch(function () {});
    } catch (e) {
      // Speech never reports failures to the panel.
    }
  }

  function speak(data) {
    const text = typeof data.text === "string" ? data.text.slice(0, MAX_TEXT).trim() : "";
    if (!text) return;
    const lang = typeof data.lang === "string" ? data.lang : DEFAULT_LANG;
    const rate =
      typeof data.rate === "number" && data.rate > 0 && data.rate <= 2 ? data.rate : 1.0;
    probeNativeTts().then(function (yes) {
      if (yes) quietly("tts_speak", { text: text, lang: lang, rate: rate });
    });
  }

  function pong(event) {
    probeNativeTts().then(function (yes) {
      if (!yes) return;
      try {
        const target = event.source || window;
        target.postMessage(
          { type: "tovik.tts.pong" },
          event.origin === "null" ? "*" : event.origin
        );
      } catch (e) {
        // The asking frame may be gone already.
      }
    });
  }

  window.addEventListener("message", function (event) {
    const data = event.data;
    if (!data || typeof data !== "object") return;
    if (typeof data.type !== "string" || !data.type.startsWith("tovik.tts.")) return;
    if (!isTrustedOrigin(event.origin)) return;
    if (data.type === "tovik.tts.speak") speak(data);
    else if (data.type === "tovik.tts.stop") {
      if (available) quietly("tts_stop", {});
    } else if (data.type === "tovik.tts.ping") pong(event);
  });
})();

// Launcher scope guard: a window that strays onto the launcher's entry page goes back to its own
// panel.
(function () {
  "use strict";
  if (window.__TK_SCOPE_GUARD__) return;
  window.__TK_SCOPE_GUARD__ = true;

  // Sign-in and hand-off routes find their way back to the panel by themselves.
  const KEEP_PARAMS = ["auth", "next", "redirect", "share", "tovik_sso", "signin", "login", "ticket"];
  const LAUNCHER_ENTRY = ["", "/", "/index.html", "/index.htm", "/home"];
  const BOUNCE_KEY = "tovik.scope.bounce";
  const BOUNCE_WINDOW_MS = 15000;
  const BOUNCE_LIMIT_STORED = 3;
  const BOUNCE_LIMIT_QUERY = 2;

  function isLauncherEntry(path) {
    return LAUNCHER_ENTRY.indexOf(path) !== -1;
  }

  function parse(address) {
    try {
      return new URL(address);
    } catch (e) {
      return null;
    }
  }

  function scopeTarget(start, here, referrer) {
    const startUrl = parse(start);
    const hereUrl = parse(here);
    if (!startUrl || !hereUrl) return "";
    // Opaque origins all print as "null" but are never the same origin.
    if (startUrl.origin === "null" || hereUrl.origin !== startUrl.origin) return "";
    const panel = /^\/app\/([^/]+)/.exec(startUrl.pathname);
    if (!panel) return "";
    const ownPanel = "/app/" + panel[1];
    if (ownPanel === "/app/browser") return "";
    if (hereUrl.pathname === ownPanel || hereUrl.pathname.startsWith(ownPanel + "/")) return "";
    for (const key of KEEP_PARAMS) if (hereUrl.searchParams.has(key)) return "";
    if (isLauncherEntry(hereUrl.pathname)) return startUrl.href;
    if (referrer) {
      const from = parse(referrer);
      if (from && from.origin === startUrl.origin && isLauncherEntry(from.pathname))
        return startUrl.href;
    }
    return "";
  }

  window.__tkScopeTarget = scopeTarget;

  // A panel that itself sends the window to the launcher would bounce for ever; the count of
  // recent bounces stops that.
  function bounceWithStoredCount(target) {
    const storage = window.sessionStorage;
    const raw = storage.getItem(BOUNCE_KEY);
    const stored = raw === null ? null : JSON.parse(raw);
    const now = Date.now();
    let n = 0;
    if (
      stored &&
      typeof stored.t === "number" &&
      now - stored.t < BOUNCE_WINDOW_MS &&
      typeof stored.n === "number"
    )
      n = Math.trunc(stored.n);
    if (n >= BOUNCE_LIMIT_STORED) return null;
    storage.setItem(BOUNCE_KEY, JSON.stringify({ n: n + 1, t: now }));
    return target;
  }

  // Without session storage (sandboxed or storage-less documents) the count rides in the address.
  function bounceWithQueryCount(target, here) {
    const found = /[?&]tkb=(\d+)/.exec(here);
    const seen = found ? parseInt(found[1], 10) : 0;
    if (seen >= BOUNCE_LIMIT_QUERY) return null;
    const url = new URL(target);
    url.searchParams.set("tkb", String(seen + 1));
    return url.href;
  }

  try {
    if (window.top !== window) return;
    const start = window.__TK_PANEL_URL;
    if (typeof start !== "string" || !start) return;
    const here = window.location.href;
    const target = scopeTarget(start, here, window.document.referrer || "");
    if (!target) return;
    let destination;
    try {
      destination = bounceWithStoredCount(target);
    } catch (e) {
      destination = bounceWithQueryCount(target, here);
    }
    if (destination) window.location.replace(destination);
  } catch (e) {
    // The guard must never break a page.
  }
})();

// App-store install bridge: the store page asks for downloads and installs through window
// messages; the download streams through the page into the shell.
(function () {
  "use strict";
  if (!/^\/app\/dolmek-desktop(\/|$)/.test(window.location.pathname)) return;
  if (!window.__TOVIK__ && !window.__TOVIK_INTERNALS__) return;

  const PLATFORM_DOMAIN = "@PLATFORM_DOMAIN@";
  const FLUSH_BYTES = 2097152;
  const PROGRESS_INTERVAL_MS = 500;
  const SIZE_TOLERANCE_BYTES = 4096;
  // Bytes per String.fromCharCode call: an argument list of a whole flush would overflow it.
  const BASE64_SLICE_BYTES = 32768;
  const TOVIK_ADDRESS = new RegExp(
    "^https://([a-z0-9-]+\\.)*" + PLATFORM_DOMAIN.replace(/[.*+?^${}()|[\]\\]/g, "\\$&") + "/",
    "i"
  );

  const jobs = new Map();

  function call(cmd, args) {
    try {
      const api = window.__TOVIK__;
      if (api && api.core && typeof api.core.invoke === "function")
        return Promise.resolve(api.core.invoke(cmd, args));
      const internals = window.__TOVIK_INTERNALS__;
      if (internals && typeof internals.invoke === "function")
        return Promise.resolve(internals.invoke(cmd, args));
    } catch (e) {
      return Promise.reject(e);
    }
    return Promise.reject(new Error("no shell"));
  }

  function reply(fields) {
    const message = Object.assign({ tovikDolmekReply: 1 }, fields);
    window.postMessage(message, window.location.origin);
  }

  function state(key, name, extra) {
    reply(Object.assign({ op: "state", key: key, state: name }, extra || {}));
  }

  function reasonOf(error) {
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  }

  // One base64 text per flush: the native decoder stops at the first "=", so the padding of
  // separately encoded slices would cut the download short.
  function toBase64(chunks, length) {
    const bytes = new Uint8Array(length);
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    let binary = "";
    for (let i = 0; i < length; i += BASE64_SLICE_BYTES)
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + BASE64_SLICE_BYTES));
    return btoa(binary);
  }

  function knownSize(value) {
    return typeof value === "number" && isFinite(value) ? value : null;
  }

  function fileName(url, key) {
    const path = url.split("?")[0];
    const segment = path.slice(path.lastIndexOf("/") + 1);
    return decodeURIComponent(segment || key + ".exe");
  }

  function removeJob(key, job) {
    if (jobs.get(key) === job) jobs.delete(key);
  }

  async function download(key, url, job, name, size, kind) {
    state(key, "downloading");
    const response = await fetch(url, {
      credentials: "include",
      signal: job.controller ? job.controller.signal : undefined,
    });
    if (!response.ok || !response.body) throw new Error("download " + response.status);
    let lastTime = Date.now();
    const length = Number(response.headers.get("Content-Length"));
    const total = length > 0 ? length : size || 0;
    await call("tovik_dolmek_begin", { filename: name, total: total || null });

    const reader = response.body.getReader();
    let buffered = [];
    let bufferedBytes = 0;
    let received = 0;
    let lastReceived = 0;
    async function flush() {
      const data = toBase64(buffered, bufferedBytes);
      buffered = [];
      bufferedBytes = 0;
      await call("tovik_dolmek_chunk", { data: data });
    }
    for (;;) {
      const next = await reader.read();
      if (next.done) break;
      if (job.cancelled) throw new Error("cancelled");
      const chunk = next.value;
      buffered.push(chunk);
      bufferedBytes += chunk.length;
      received += chunk.length;
      const now = Date.now();
      if (now - lastTime >= PROGRESS_INTERVAL_MS) {
        const rate = ((received - lastReceived) * 1000) / (now - lastTime);
        reply({ op: "progress", key: key, received: received, total: total, rate: rate });
        lastTime = now;
        lastReceived = received;
      }
      if (bufferedBytes >= FLUSH_BYTES) await flush();
    }
    if (bufferedBytes > 0) await flush();

    reply({ op: "progress", key: key, received: received, total: total || received, rate: 0 });
    state(key, "verifying");
    if (size !== null && Math.abs(size - received) > SIZE_TOLERANCE_BYTES)
      throw new Error("size differs from the catalogue");
    state(key, "installing");
    const result = await call("tovik_dolmek_install", { kind: kind == null ? null : kind });
    removeJob(key, job);
    if (result && result.exit === 0) {
      state(key, "installed", { path: typeof result.path === "string" ? result.path : "" });
    } else {
      const exit = result && result.exit != null ? result.exit : "?";
      state(key, "failed", { reason: "installer exit " + exit });
    }
  }

  async function install(key, url, sizeField, kind) {
    let address = url;
    if (typeof address === "string") {
      try {
        address = new URL(address, window.location.href).href;
      } catch (e) {
        // Checked as given below.
      }
    }
    if (typeof address !== "string" || !TOVIK_ADDRESS.test(address)) {
      state(key, "failed", { reason: "not a Tovik address" });
      return;
    }
    const job = {
      cancelled: false,
      controller: typeof AbortController === "function" ? new AbortController() : null,
    };
    jobs.set(key, job);
    let name;
    try {
      name = fileName(address, key);
    } catch (error) {
      // Nothing has reached the shell yet, so there is no native download to cancel.
      removeJob(key, job);
      state(key, "failed", { reason: reasonOf(error) });
      return;
    }
    try {
      await download(key, address, job, name, knownSize(sizeField), kind);
    } catch (error) {
      const cancelled = job.cancelled;
      removeJob(key, job);
      // No half-written file may stay in the shell's download slot.
      call("tovik_dolmek_cancel", {}).catch(function () {});
      state(key, cancelled ? "cancelled" : "failed", { reason: reasonOf(error) });
    }
  }

  function cancel(key) {
    const job = jobs.get(key);
    if (!job) return;
    job.cancelled = true;
    try {
      if (job.controller) job.controller.abort();
    } catch (e) {
      // The read loop notices the flag anyway.
    }
  }

  window.addEventListener("message", function (event) {
    if (event.source !== window) return;
    const data = event.data;
    if (!data || data.tovikDolmek !== 1) return;
    if (data.op === "hello") {
      reply({ op: "hello", ok: true });
    } else if (data.op === "installed") {
      call("tovik_dolmek_installed", {}).then(
        function (apps) {
          reply({ op: "installed", id: data.id, apps: apps });
        },
        function () {
          reply({ op: "installed", id: data.id, apps: [] });
        }
      );
    } else if (data.op === "launch") {
      call("tovik_dolmek_launch", { path: data.path }).then(
        function () {
          reply({ op: "launched", id: data.id });
        },
        function (error) {
          reply({ op: "launched", id: data.id, error: reasonOf(error) });
        }
      );
    } else if (data.op === "cancel") {
      cancel(data.key);
    } else if (data.op === "install") {
      install(data.key, data.url, data.size, data.kind);
    }
  });

  reply({ op: "hello", ok: true });
})();

// Ready report: the splash closes once the page has drawn. Pages that show a loading screen of
// their own carry <meta name="tovik-splash" content="manual"> and report when they are really up.
(function () {
  "use strict";
  const internals = window.__TOVIK_INTERNALS__;
  if (!internals || typeof internals.invoke !== "function") return;
  if (window.top !== window) return;

  function report() {
    try {
      internals.invoke("tovik_app_ready").catch(function () {});
    } catch (e) {
      // Pages other than the application's own are refused; that is fine.
    }
  }

  function whenLoaded() {
    if (window.document.querySelector('meta[name="tovik-splash"][content="manual"]')) return;
    // After the first frame is painted, with a little slack for the page's first layout.
    window.requestAnimationFrame(function () {
      window.setTimeout(report, 120);
    });
  }

  if (window.document.readyState === "complete") whenLoaded();
  else window.addEventListener("load", whenLoaded, { once: true });
})();
