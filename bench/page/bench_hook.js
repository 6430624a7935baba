// Benchmark-only page script, injected at document start of the terminal page in every stack that
// is measured (the application, the minimal WebKitGTK program, Chromium). It never ships in the
// application. It wraps the widget's constructor so that it can see every terminal the page makes
// and every write it gets, and times a write by the widget's own write callback, which runs once
// the widget has parsed the data.
//
// Set before this runs: window.__BENCH (the scenario) and window.__BENCH_REPORT(object), which
// hands a result to the stack's driver and returns a promise that settles once the driver has
// taken it (the memory scenario measures the processes while the page waits).
(function () {
  "use strict";
  const cfg = window.__BENCH;
  if (!cfg) return;
  const report = (object) => Promise.resolve(window.__BENCH_REPORT(object));
  const now = () => performance.now();
  const epochMs = () => performance.timeOrigin + performance.now();
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));

  // Every stack runs the same shell with the same prompt, so the page's own settings name it.
  try {
    localStorage.setItem("tk.term.cfg", JSON.stringify({ shell: cfg.shell || "/bin/sh" }));
  } catch (_) {
    // No storage: the page's default shell is used.
  }

  const terms = [];
  // Writes the widgets got, for the report: how finely the output arrived.
  // Time a terminal sat with nothing left to parse while a command's output was still coming:
  // what the transport, not the widget, cost.
  const stats = { writes: 0, tasks: 0, inTask: false, starvedMs: 0 };
  const termWaiters = [];
  let Wrapped = undefined;
  Object.defineProperty(window, "Terminal", {
    configurable: true,
    get() {
      return Wrapped;
    },
    set(Base) {
      Wrapped = class BenchTerminal extends Base {
        constructor(options) {
          super(options);
          this.__watch = [];
          this.__tail = "";
          terms.push(this);
          if (terms.length === 1) report({ kind: "options", options: options });
          termWaiters.splice(0).forEach((wake) => wake());
        }
        paste(text) {
          pasteTimes.widgetStart = now();
          super.paste(text);
          pasteTimes.widgetEnd = now();
        }
        open(element) {
          super.open(element);
          // The renderer exists from here on.
          profileWidget(this);
        }
        write(data, callback) {
          stats.writes++;
          delivered = true;
          if (!stats.inTask) {
            // Writes made in one task came in one script evaluation (or one socket message).
            stats.inTask = true;
            stats.tasks++;
            queueMicrotask(() => {
              stats.inTask = false;
            });
          }
          if (this.__queued === 0 && this.__drainedAt !== undefined) stats.starvedMs += now() - this.__drainedAt;
          this.__queued = (this.__queued || 0) + 1;
          const parsed = callback;
          callback = () => {
            if (--this.__queued === 0) this.__drainedAt = now();
            if (parsed) parsed();
          };
          const watch = this.__watch;
          if (watch.length === 0 || typeof data !== "string") return super.write(data, callback);
          // The tail of the previous write: a marker may straddle two reads.
          const seen = this.__tail + data;
          this.__tail = data.slice(-64);
          const hits = watch.filter((w) => w.match(seen));
          this.__writtenAt = now();
          if (hits.length === 0) return super.write(data, callback);
          for (const w of hits) watch.splice(watch.indexOf(w), 1);
          return super.write(data, () => {
            const at = now();
            if (callback) callback();
            for (const w of hits) w.done(at);
          });
        }
      };
    },
  });

  // Where the page's time goes while output streams: the widget's parse slices; its draws, by
  // its frame scheduling and by its selection (which redraws every row after each scroll); and
  // the time between two parse slices, which went to other tasks: with a draw in it, the draw's
  // style, layout and paint; with output delivered, the delivery; otherwise timers and the rest.
  const profile = {
    parseMs: 0, slices: 0, renderMs: 0, frames: 0, selectionMs: 0, selectionRedraws: 0,
    gapMs: 0, frameGapMs: 0, frameGaps: 0, deliveryGapMs: 0, deliveryGaps: 0,
  };
  let lastSliceEnd = 0;
  let drew = false;
  let delivered = false;
  function profileWidget(term) {
    const core = term._core;
    const buffer = core && core._writeBuffer;
    const render = core && core._renderService;
    if (!buffer || typeof buffer._innerWrite !== "function" || !render || typeof render._renderRows !== "function") return;
    const timed = (object, name, total, count, after) => {
      const inner = object[name].bind(object);
      object[name] = (...args) => {
        const start = now();
        try {
          return inner(...args);
        } finally {
          profile[total] += now() - start;
          profile[count]++;
          after();
        }
      };
    };
    const innerWrite = buffer._innerWrite;
    buffer._innerWrite = function (...args) {
      const start = now();
      if (lastSliceEnd && start - lastSliceEnd < 1000) {
        const gap = start - lastSliceEnd;
        profile.gapMs += gap;
        if (drew) {
          profile.frameGapMs += gap;
          profile.frameGaps++;
        } else if (delivered) {
          profile.deliveryGapMs += gap;
          profile.deliveryGaps++;
        }
      }
      drew = false;
      delivered = false;
      try {
        return innerWrite.apply(buffer, args);
      } finally {
        lastSliceEnd = now();
        profile.parseMs += lastSliceEnd - start;
        profile.slices++;
      }
    };
    timed(render, "_renderRows", "renderMs", "frames", () => (drew = true));
    timed(render, "handleSelectionChanged", "selectionMs", "selectionRedraws", () => (drew = true));
  }
  // A step's first slice follows the last step's after a pause, which is no gap of its own.
  function profileStart() {
    lastSliceEnd = 0;
    return { ...profile };
  }
  function profileSince(before) {
    const out = {};
    for (const key of Object.keys(profile)) out[key] = Math.round(profile[key] - before[key]);
    return out;
  }

  // Resolves with the time the widget finished parsing the first write that matches.
  function written(term, match) {
    // Output from before the watch began must not count.
    term.__tail = "";
    return new Promise((resolve) => term.__watch.push({ match: match, done: resolve }));
  }
  const containing = (text) => (seen) => seen.includes(text);

  async function terminal(index) {
    while (terms.length <= index) await new Promise((resolve) => termWaiters.push(resolve));
    return terms[index];
  }

  const prompt = cfg.prompt;
  const typeLine = (term, line) => term.input(line + "\r", true);

  function key(term, init) {
    const target = term.textarea || document.activeElement || document;
    target.dispatchEvent(new KeyboardEvent("keydown", Object.assign({ bubbles: true, cancelable: true }, init)));
  }
  const splitPane = (term) => key(term, { key: "D", code: "KeyD", altKey: true, shiftKey: true });
  const newTab = (term) => key(term, { key: "T", code: "KeyT", ctrlKey: true, shiftKey: true });

  // The first prompt drawn: parsed by the widget, then one animation frame for its renderer.
  async function firstPrompt(index) {
    const term = await terminal(index);
    await written(term, containing(prompt));
    await frame();
    return term;
  }

  async function cat(term, file) {
    const done = written(term, containing(cfg.marker));
    const back = written(term, containing(prompt));
    const start = now();
    term.__drainedAt = undefined;
    typeLine(term, "cat '" + file + "'");
    const end = await done;
    term.__drainedAt = undefined;
    await back;
    return end - start;
  }

  const limitInputs = new Map();
  async function fromMemory(term, url) {
    if (!limitInputs.has(url)) {
      // The bytes as the terminal gets them from the pseudo terminal: line ends become CR LF.
      const response = await fetch(url);
      const text = (await response.text()).split("\n").join("\r\n");
      const chunks = [];
      // In pieces of the size the application's events carry at most, since the widget pays for
      // each write.
      for (let i = 0; i < text.length; i += cfg.limitPiece) chunks.push(text.slice(i, i + cfg.limitPiece));
      limitInputs.set(url, chunks);
    }
    const limitChunks = limitInputs.get(url);
    const start = now();
    const done = new Promise((resolve) => {
      for (let i = 0; i < limitChunks.length - 1; i++) term.write(limitChunks[i]);
      term.write(limitChunks[limitChunks.length - 1], () => resolve(now()));
    });
    const end = await done;
    // A clean line for the next round's command.
    term.write("\r\n");
    return end - start;
  }

  // When each echo reached the page, against when the widget had parsed it.
  const arrivals = [];
  async function echoSamples(term, count, keepGoing) {
    const samples = [];
    while (samples.length < count && keepGoing()) {
      const echoed = written(term, containing("x"));
      const start = now();
      term.input("x", true);
      samples.push((await echoed) - start);
      arrivals.push(term.__writtenAt - start);
      const erased = written(term, containing("\b"));
      term.input("\x7f", true);
      await erased;
      // Spread over frames, so that the keys do not all land at one point of the frame.
      await sleep(4 + Math.random() * 12);
    }
    return samples;
  }

  async function startup() {
    await firstPrompt(0);
    await report({ kind: "prompt", epoch_ms: epochMs() });
  }

  // Does what the driver says, one step at a time, so that the driver can alternate the stacks
  // within a round: "resize" (to the columns and rows of another stack), "cat" (a file through
  // the shell), "limit" (the same bytes written to the widget from memory), "quit".
  async function driven() {
    const term = await firstPrompt(0);
    // The application shows its main window only once its splash has had its time.
    await sleep(cfg.settleMs);
    let result = {};
    for (;;) {
      const step = await report({ kind: "wait", stack: cfg.stack, cols: term.cols, rows: term.rows, result: result });
      if (!step || step.op === "quit") return;
      if (step.op === "resize") {
        term.resize(step.cols, step.rows);
        await sleep(300);
        result = { cols: term.cols, rows: term.rows };
      } else if (step.op === "cat") {
        const before = { writes: stats.writes, tasks: stats.tasks, starvedMs: stats.starvedMs };
        const profiled = profileStart();
        const ms = await cat(term, step.file);
        result = {
          ms: ms, writes: stats.writes - before.writes, tasks: stats.tasks - before.tasks,
          starved_ms: Math.round(stats.starvedMs - before.starvedMs), profile: profileSince(profiled),
        };
      } else if (step.op === "limit") {
        const profiled = profileStart();
        const ms = await fromMemory(term, step.url);
        result = { ms: ms, profile: profileSince(profiled) };
      }
      result.cols = term.cols;
      result.rows = term.rows;
      await sleep(300);
    }
  }

  async function echo() {
    const typed = await firstPrompt(0);
    await sleep(cfg.settleMs);
    const idle = await echoSamples(typed, cfg.keys, () => true);
    await report({ kind: "echo", stack: cfg.stack, phase: "idle", samples: idle });
    splitPane(typed);
    const streaming = await firstPrompt(1);
    await sleep(300);
    const loaded = [];
    while (loaded.length < cfg.keys) {
      let streamed = false;
      const stream = cat(streaming, cfg.file).then(() => {
        streamed = true;
      });
      // The first part of the stream fills the pipes; keys go in once output flows.
      await sleep(100);
      loaded.push(...(await echoSamples(typed, cfg.keys - loaded.length, () => !streamed)));
      await stream;
    }
    await report({ kind: "echo", stack: cfg.stack, phase: "load", samples: loaded, arrivals: arrivals.slice(-loaded.length) });
  }

  async function memory() {
    const first = await firstPrompt(0);
    await sleep(cfg.settleMs);
    await report({ kind: "memory", stack: cfg.stack, phase: "idle" });
    for (let i = 1; i < 8; i++) {
      const last = terms[terms.length - 1];
      if (i === 4) newTab(last);
      else splitPane(last);
      await firstPrompt(i);
    }
    await Promise.all(terms.slice(0, 8).map((term) => cat(term, cfg.file)));
    await sleep(cfg.settleMs);
    await report({ kind: "memory", stack: cfg.stack, phase: "panes", terminals: terms.length, first: !!first });
    // Again once the engines have had time to collect what the output left behind.
    await sleep(cfg.laterMs);
    await report({ kind: "memory", stack: cfg.stack, phase: "later", terminals: terms.length });
  }

  // Where a paste's time goes inside the page: the key, the clipboard read, the paste command
  // (the fallback for clipboard owners without text/plain), the widget's paste (which hands the
  // text to the bridge).
  const pasteTimes = {};
  function watchPaste() {
    document.addEventListener("keydown", (ev) => {
      if (ev.ctrlKey && ev.shiftKey && ev.key.toLowerCase() === "v") pasteTimes.key = now();
    }, true);
    const clipboard = navigator.clipboard;
    if (clipboard && typeof clipboard.readText === "function") {
      const readText = clipboard.readText.bind(clipboard);
      clipboard.readText = () => {
        pasteTimes.readStart = now();
        return readText().then((text) => {
          pasteTimes.readEnd = now();
          pasteTimes.readChars = text ? text.length : 0;
          return text;
        });
      };
    }
    const execCommand = document.execCommand.bind(document);
    document.execCommand = (name, ...rest) => {
      if (name !== "paste") return execCommand(name, ...rest);
      pasteTimes.commandStart = now();
      const result = execCommand(name, ...rest);
      pasteTimes.commandEnd = now();
      return result;
    };
  }

  // The driver fills the clipboard and presses Ctrl+Shift+V once the program reading raw input
  // is waiting; the round ends when the program has read every byte and printed the marker.
  async function paste() {
    watchPaste();
    const term = await firstPrompt(0);
    await sleep(cfg.settleMs);
    for (const size of cfg.pasteSizes) {
      for (let round = 0; round < cfg.pasteRounds; round++) {
        for (const key of Object.keys(pasteTimes)) delete pasteTimes[key];
        const ready = written(term, containing("PASTE-READY"));
        const done = written(term, containing("PASTE-DONE"));
        // The quotes keep the typed line itself from matching.
        typeLine(term, "stty raw -echo; echo PASTE-''READY; head -c " + size + " >/dev/null; stty sane; echo PASTE-''DONE");
        await ready;
        const epochAt = (t) => (t === undefined ? undefined : Math.round(performance.timeOrigin + t));
        const wait = report({ kind: "paste-ready", size: size, round: round });
        const end = await done;
        await wait;
        const since = (t) => (t === undefined || pasteTimes.key === undefined ? undefined : Math.round(t - pasteTimes.key));
        await report({
          kind: "paste", stack: cfg.stack, size: size, round: round, end_epoch_ms: epochAt(end),
          key_epoch_ms: epochAt(pasteTimes.key), read_ms: since(pasteTimes.readEnd), read_chars: pasteTimes.readChars,
          command_ms: since(pasteTimes.commandEnd), widget_start_ms: since(pasteTimes.widgetStart),
          widget_ms: since(pasteTimes.widgetEnd), end_ms: since(end),
        });
        await back(term);
      }
    }
  }
  const back = (term) => {
    const prompted = written(term, containing(prompt));
    term.input("\r", true);
    return prompted;
  };

  const scenarios = { startup, driven, echo, memory, paste };
  (scenarios[cfg.mode] || startup)()
    .then(() => report({ kind: "done" }))
    .catch((error) => report({ kind: "error", text: String(error && error.stack ? error.stack : error) }));
})();
