// Runs every benchmark and prints one table: each figure beside its peer or limit, the ratio and
// the target. Times are medians of several runs made in this same invocation (the machines are
// noisy, so the ratios are what count). scripts/bench.sh sets up the display and calls this.
//
//   node bench/run.mjs            (BENCH_QUICK=1 for fewer rounds, TOVIK_BUILD_DIR for the build,
//                                  BENCH_ONLY=throughput,echo,startup,memory for some of them)
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const build = process.env.TOVIK_BUILD_DIR || path.join(root, "build");
const quick = process.env.BENCH_QUICK === "1";
const ROUNDS = quick ? 2 : 7;
const STARTS = quick ? 3 : 10;
const MEMORY_RUNS = quick ? 1 : 3;
const KEYS = quick ? 60 : 150;
const MARKER = "TOVIK-BENCH-END-OF-OUTPUT";
const PROMPT = "bench$ ";
const ONLY = (process.env.BENCH_ONLY || "throughput,echo,startup,memory,paste").split(",");
const wanted = (name) => ONLY.includes(name);

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "tovik-bench-"));
// The inputs, one file each, which the pages also read under /bench/ for the in-page limit.
const inputs = path.join(scratch, "inputs");
fs.mkdirSync(inputs);
const big = path.join(inputs, "generated-32mib.txt");
const medium = path.join(scratch, "output-10mib.txt");
const log = (line) => process.stderr.write("bench: " + line + "\n");

function generate(file, mib, kind = "mixed", seed) {
  const args = [path.join(root, "bench/make_output.mjs"), file, String(mib), kind];
  if (seed !== undefined) args.push(String(seed));
  execFileSync(process.execPath, args);
}

// Output of a real command on this machine, taken now: cut at a line end below `maxBytes`, or
// repeated up to `minBytes` where the command says less, then the end marker.
function capture(file, command, maxBytes, minBytes = 0) {
  let text = execFileSync("sh", ["-c", command + " 2>/dev/null || true"], { maxBuffer: 1 << 30 });
  // This project's own history holds the marker: only the last line may.
  text = Buffer.from(text.toString("latin1").split(MARKER).join("(end marker)"), "latin1");
  if (text.length > maxBytes) text = text.subarray(0, text.lastIndexOf(0x0a, maxBytes) + 1);
  const parts = [text];
  for (let size = text.length; text.length > 0 && size + text.length <= minBytes; size += text.length) parts.push(text);
  parts.push(Buffer.from(MARKER + "\n"));
  fs.writeFileSync(file, Buffer.concat(parts));
  return fs.statSync(file).size;
}

// A fresh user for every stack: own settings, web data and home.
function userEnv(name) {
  const home = path.join(scratch, "home-" + name);
  for (const dir of ["config", "data", "cache", "home"]) fs.mkdirSync(path.join(home, dir), { recursive: true });
  return {
    ...process.env,
    XDG_CONFIG_HOME: path.join(home, "config"),
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CACHE_HOME: path.join(home, "cache"),
    HOME: path.join(home, "home"),
    SHELL: "/bin/sh",
    PS1: PROMPT,
    NO_AT_BRIDGE: "1",
  };
}

// The most output one event of the application carries (max_event_bytes in the session
// reader): the in-page limit writes its bytes in pieces of this size.
// The in-page limit writes its input in pieces of this many bytes, fixed here so that the
// reference stays where it is whatever the application does with its own events.
const EVENT_BYTES = 65536;
// How long after the output the memory is measured again: past the 30 s at which WebKit's web
// processes look at their memory by default.
const LATER_MS = 40000;

function pageConfig(mode, stack, extra) {
  return JSON.stringify({
    mode, stack, marker: MARKER, prompt: PROMPT, shell: "/bin/sh", file: big,
    limitPiece: EVENT_BYTES, keys: KEYS, settleMs: 3000, laterMs: LATER_MS, ...extra,
  });
}

// A child that reports "BENCH {json}" lines (tovik-bench-app, or pty_server.mjs for the stacks
// whose page talks to it).
class Reporter {
  constructor(child) {
    this.child = child;
    this.reports = [];
    this.waiting = [];
    this.port = null;
    this.exited = new Promise((resolve) => child.on("exit", resolve));
    this.exited.then(() => this.wake());
    readline.createInterface({ input: child.stdout }).on("line", (line) => {
      if (line.startsWith("LISTEN ")) this.port = Number(line.slice(7));
      else if (line.startsWith("BENCH ")) this.reports.push(JSON.parse(line.slice(6)));
      else return;
      this.wake();
    });
  }
  wake() {
    this.waiting.splice(0).forEach((resolve) => resolve());
  }
  // The first report (after `from`) that satisfies `match`; fails on the child's exit or the guard.
  async next(match, guardMs = 180000, from = 0) {
    const deadline = Date.now() + guardMs;
    for (;;) {
      const found = this.reports.slice(from).find(match);
      if (found) return found;
      const error = this.reports.find((r) => r.kind === "error");
      if (error) throw new Error("page: " + error.text);
      if (this.child.exitCode !== null) throw new Error("the driver exited before the report came");
      if (Date.now() > deadline) throw new Error("no report in time");
      await new Promise((resolve) => {
        this.waiting.push(resolve);
        setTimeout(resolve, 200);
      });
    }
  }
  async listening() {
    const deadline = Date.now() + 20000;
    while (this.port === null) {
      if (this.child.exitCode !== null || Date.now() > deadline) throw new Error("the pty server did not start");
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    return this.port;
  }
  ack(value = "go") {
    this.child.stdin.write(JSON.stringify(value) + "\n");
  }
  // Hands the waiting page its next step and resolves with the page's next "wait" report.
  async step(value) {
    const from = this.reports.length;
    this.ack(value);
    return this.next((r) => r.kind === "wait", 600000, from);
  }
}

const children = new Set();
function start(program, args, env, reports = true) {
  const stdio = reports ? ["pipe", "pipe", "pipe"] : ["ignore", "ignore", "pipe"];
  const child = spawn(program, args, { env, detached: true, stdio });
  children.add(child);
  child.on("exit", () => children.delete(child));
  child.stderr.on("data", () => {}); // WebKit and Chromium are chatty; nothing there is measured
  return child;
}
async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((resolve) => child.on("exit", resolve));
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch (_) {
    return;
  }
  const timer = setTimeout(() => {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch (_) {
      // Already gone.
    }
  }, 3000);
  await gone;
  clearTimeout(timer);
}
process.on("exit", () => {
  for (const child of children) {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch (_) {
      // Already gone.
    }
  }
});

// Proportional set size, in MB, summed over the processes under `roots` (themselves included).
function pssMb(roots) {
  const parents = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync("/proc/" + name + "/stat", "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(Number(name), Number(fields[1]));
    } catch (_) {
      // Gone meanwhile.
    }
  }
  const tree = new Set(roots);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, parent] of parents)
      if (!tree.has(pid) && tree.has(parent)) {
        tree.add(pid);
        grew = true;
      }
  }
  let kb = 0;
  for (const pid of tree) {
    try {
      const rollup = fs.readFileSync("/proc/" + pid + "/smaps_rollup", "utf8");
      const match = /^Pss:\s+(\d+) kB/m.exec(rollup);
      if (match) kb += Number(match[1]);
    } catch (_) {
      // Gone meanwhile.
    }
  }
  return { mb: kb / 1024, processes: tree.size };
}

// --- the three stacks --------------------------------------------------------------------------

const appProgram = path.join(build, "bench/tovik-bench-app");
const minimalProgram = path.join(build, "bench/tovik-bench-minimal");
const ptyServer = path.join(root, "bench/peer/pty_server.mjs");

async function runApp(config, body) {
  const env = { ...userEnv("app"), BENCH_PAGE_CONFIG: config, BENCH_LIMIT_DIR: inputs };
  const started = Date.now();
  const child = start(appProgram, [], env);
  const reporter = new Reporter(child);
  try {
    return await body(reporter, [child.pid], started);
  } finally {
    await stop(child);
  }
}

async function runMinimal(config, body) {
  const env = { ...userEnv("minimal"), BENCH_PAGE_CONFIG: config, BENCH_LIMIT_DIR: inputs };
  const server = start(process.execPath, [ptyServer], env);
  const reporter = new Reporter(server);
  try {
    const port = await reporter.listening();
    const started = Date.now();
    const child = start(minimalProgram, [], { ...env, BENCH_WS: "ws://127.0.0.1:" + port }, false);
    try {
      return await body(reporter, [child.pid], started);
    } finally {
      await stop(child);
    }
  } finally {
    await stop(server);
  }
}

async function runPeer(config, body) {
  const env = { ...userEnv("peer"), BENCH_PAGE_CONFIG: config, BENCH_LIMIT_DIR: inputs };
  const server = start(process.execPath, [ptyServer], env);
  const reporter = new Reporter(server);
  try {
    const port = await reporter.listening();
    const profile = fs.mkdtempSync(path.join(scratch, "chromium-"));
    const started = Date.now();
    const child = start("chromium", [
      "--no-sandbox", // the benchmark runs as root
      "--user-data-dir=" + profile, "--no-first-run", "--no-default-browser-check",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      // Beside the application's window, so that both draw while they run side by side.
      "--password-store=basic", "--window-position=" + PEER_X + ",0", "--window-size=1280,800",
      "--app=http://127.0.0.1:" + port + "/index.html",
    ], env, false);
    try {
      return await body(reporter, [child.pid, server.pid], started);
    } finally {
      await stop(child);
    }
  } finally {
    await stop(server);
  }
}

const STACKS = { app: runApp, minimal: runMinimal, peer: runPeer };
const PEER_X = 1300;

// --- statistics --------------------------------------------------------------------------------

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}
function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];
}

// --- the benchmarks ----------------------------------------------------------------------------

// The application (with the in-page limit in its page) and the peer run side by side; every
// round runs each input once on each stack, the three in a rotating order, so that all three
// share whatever the machine is doing then. The peer's terminal gets the application's size.
async function throughput(kinds) {
  const results = [];
  await runApp(pageConfig("driven", "app"), async (app) => {
    const appReady = await app.next((r) => r.kind === "wait", 120000);
    await runPeer(pageConfig("driven", "peer"), async (peer) => {
      await peer.next((r) => r.kind === "wait", 120000);
      const resized = await peer.step({ op: "resize", cols: appReady.cols, rows: appReady.rows });
      const size = { app: appReady.cols + "x" + appReady.rows, peer: resized.result.cols + "x" + resized.result.rows };
      log("throughput: terminal size app " + size.app + ", peer " + size.peer);
      const steps = {
        app: (kind) => app.step({ op: "cat", file: path.join(inputs, kind.file) }),
        limit: (kind) => app.step({ op: "limit", url: "bench/" + kind.file }),
        peer: (kind) => peer.step({ op: "cat", file: path.join(inputs, kind.file) }),
        // The pseudo terminal alone carrying the same file, at the application's size.
        pty: async (kind) => ({
          result: {
            ...JSON.parse(execFileSync(path.join(build, "bench", "tovik-bench-pty"),
              [path.join(inputs, kind.file), String(appReady.cols), String(appReady.rows)]).toString()),
            cols: appReady.cols, rows: appReady.rows,
          },
        }),
      };
      const order = ["app", "limit", "peer", "pty"];
      for (let round = 0; round <= ROUNDS; round++) {
        log("throughput: round " + round + (round === 0 ? " (warm-up, dropped)" : "") + " of " + ROUNDS);
        for (const [k, kind] of kinds.entries()) {
          for (let i = 0; i < order.length; i++) {
            const stack = order[(round + k + i) % order.length];
            const answer = await steps[stack](kind);
            results.push({ ...answer.result, stack, kind: kind.name, round, position: i, size: stack === "peer" ? size.peer : size.app });
          }
        }
      }
      await peer.ack({ op: "quit" });
    });
    await app.ack({ op: "quit" });
  });
  return results.filter((r) => r.round > 0);
}

async function echo(stack) {
  return STACKS[stack](pageConfig("echo", stack), async (reporter) => {
    await reporter.next((r) => r.kind === "done", 600000);
    return reporter.reports.filter((r) => r.kind === "echo");
  });
}

async function startup(stack) {
  return STACKS[stack](pageConfig("startup", stack), async (reporter, _roots, started) => {
    const prompt = await reporter.next((r) => r.kind === "prompt", 60000);
    const ready = await reporter.next((r) => r.kind === "ready", 60000);
    return { prompt: prompt.epoch_ms - started, ready: (ready.epoch_ms || ready.recv_epoch_ms) - started };
  });
}

async function memory(stack, panes) {
  const config = pageConfig("memory", stack, { file: medium });
  return STACKS[stack](config, async (reporter, roots) => {
    const result = {};
    await reporter.next((r) => r.kind === "memory" && r.phase === "idle", 120000);
    result.idle = pssMb(roots);
    if (!panes) return result;
    reporter.ack();
    await reporter.next((r) => r.kind === "memory" && r.phase === "panes", 600000);
    result.panes = pssMb(roots);
    reporter.ack();
    await reporter.next((r) => r.kind === "memory" && r.phase === "later", 600000);
    result.later = pssMb(roots);
    reporter.ack();
    return result;
  });
}

// Text of exactly `bytes` bytes as people paste it: lines of code and prose, some of it Persian.
function pasteText(bytes) {
  const lines = [
    "    for (const entry of entries) total += entry.size; // sum the sizes",
    "Der schnelle braune Fuchs springt über den faulen Hund, naïve café résumé.",
    "این یک متن آزمایشی برای چسباندن است، با چند واژهٔ فارسی.",
    "SELECT id, name, created_at FROM sessions WHERE owner = 42 ORDER BY id;",
  ];
  const parts = [];
  let size = 0;
  for (let i = 0; size < bytes - 256; i++) {
    const line = lines[i % lines.length] + " " + i + "\n";
    parts.push(line);
    size += Buffer.byteLength(line);
  }
  parts.push("x".repeat(bytes - size - 1) + "\n");
  return parts.join("");
}

// Ctrl+Shift+V pressed on the window until the program reading raw input has every byte, with
// xclip owning the clipboard as a user's other program would.
async function paste(stack, sizes, rounds) {
  const config = pageConfig("paste", stack, { pasteSizes: sizes, pasteRounds: rounds });
  return STACKS[stack](config, async (reporter) => {
    const results = [];
    for (let seen = 0; ; ) {
      const next = await reporter.next((r) => r.kind === "paste-ready" || r.kind === "done", 300000, seen);
      seen = reporter.reports.indexOf(next) + 1;
      if (next.kind === "done") break;
      const file = path.join(scratch, "paste-" + next.size + ".txt");
      if (!fs.existsSync(file)) fs.writeFileSync(file, pasteText(next.size));
      const owner = start("xclip", ["-quiet", "-selection", "clipboard", "-i", file], process.env, false);
      await new Promise((resolve) => setTimeout(resolve, 500));
      execFileSync("xdotool", ["mousemove", "640", "400"]);
      const pressed = Date.now();
      execFileSync("xdotool", ["key", "ctrl+shift+v"]);
      const result = await reporter.next((r) => r.kind === "paste" && r.size === next.size && r.round === next.round, 300000, seen);
      result.ms = result.end_epoch_ms - pressed;
      results.push(result);
      await stop(owner);
    }
    return results;
  });
}

// --- the table ---------------------------------------------------------------------------------

const rows = [];
function row(figure, ours, theirs, theirName, unit, ratio, target, met, note = "") {
  rows.push({ figure, ours, theirs, theirName, unit, ratio, target, met, note });
}
// The lowest and highest of a figure's runs.
const spreadOf = (values) => (values.length ? Math.round(Math.min(...values)) + "-" + Math.round(Math.max(...values)) : "-");
// Milliseconds under a hundred (the echo figures) keep a decimal.
const fmt = (value, unit) =>
  value === undefined || Number.isNaN(value) ? "-" : value.toFixed(unit === "MB" || (unit === "ms" && value >= 100) ? 0 : 1) + " " + unit;

function printTable() {
  const header = ["figure", "tovik", "against", "value", "ratio", "target", "met", "spread"];
  const lines = rows.map((r) => [r.figure, fmt(r.ours, r.unit), r.theirName, fmt(r.theirs, r.unit), r.ratio.toFixed(2), r.target, r.met ? "yes" : "NO", r.note]);
  const widths = header.map((h, i) => Math.max(h.length, ...lines.map((l) => String(l[i]).length)));
  const print = (cells) => console.log(cells.map((c, i) => String(c).padEnd(widths[i])).join("  "));
  print(header);
  print(widths.map((w) => "-".repeat(w)));
  lines.forEach(print);
}

async function main() {
  for (const program of [appProgram, minimalProgram])
    if (!fs.existsSync(program)) throw new Error(program + " is missing: build the project first");
  log("generating the output files in " + scratch);
  generate(big, 32);
  generate(medium, 10);
  const notes = [];

  if (wanted("throughput")) {
    const MiB = 1024 * 1024;
    // Captured here and now, so that every run measures output this machine really makes.
    const repo = fs.existsSync(path.join(root, ".git")) ? root : "/work/main";
    const kinds = [
      { name: "generated (mixed colour listings and logs)", file: "generated-32mib.txt" },
      { name: "ls -lR /usr", file: "ls-lR-usr.txt", make: (f) => capture(f, "ls -lR /usr", 16 * MiB) },
      { name: "find /usr -ls", file: "find-ls-usr.txt", make: (f) => capture(f, "find /usr -ls", 16 * MiB) },
      { name: "git log -p --stat", file: "git-log.txt", make: (f) => capture(f, "git -C '" + repo + "' log -p --stat --no-color", 16 * MiB, 8 * MiB) },
      { name: "colour-heavy build log", file: "build-log.txt", make: (f) => generate(f, 16, "build") },
      { name: "Unicode-heavy text", file: "unicode.txt", make: (f) => generate(f, 8, "unicode") },
      { name: "full-screen redraws", file: "redraw.txt", make: (f) => generate(f, 16, "redraw") },
      { name: "CR-driven progress", file: "progress.txt", make: (f) => generate(f, 12, "progress") },
      { name: "very long lines", file: "wide.txt", make: (f) => generate(f, 8, "wide") },
      // Measured again on inputs made otherwise than those the changes were tuned on: other
      // seeds and shapes of the same kinds, and C headers as they are on this machine.
      { name: "full-screen redraws (other seed and screen)", file: "redraw-2.txt", make: (f) => generate(f, 10, "redraw", 2) },
      { name: "CR-driven progress (other seed and bars)", file: "progress-2.txt", make: (f) => generate(f, 9, "progress", 2) },
      { name: "very long lines (other seed and lengths)", file: "wide-2.txt", make: (f) => generate(f, 6, "wide", 2) },
      { name: "C headers, cat /usr/include", file: "headers.txt", make: (f) => capture(f, "cat /usr/include/*.h /usr/include/*/*.h", 15 * MiB) },
    ];
    // BENCH_KINDS=ls,unicode measures only the kinds whose names hold one of the words.
    const only = process.env.BENCH_KINDS ? process.env.BENCH_KINDS.toLowerCase().split(",") : null;
    if (only) kinds.splice(0, kinds.length, ...kinds.filter((k) => only.some((word) => k.name.toLowerCase().includes(word))));
    for (const kind of kinds) {
      const file = path.join(inputs, kind.file);
      if (kind.make) kind.make(file);
      kind.bytes = fs.statSync(file).size;
    }
    log("throughput: " + kinds.map((k) => k.name + " " + (k.bytes / MiB).toFixed(1) + " MiB").join(", ") +
      "; " + (ROUNDS + 1) + " rounds, the first dropped");
    const results = await throughput(kinds);
    const spread = (values) => values.length ? Math.min(...values).toFixed(2) + "-" + Math.max(...values).toFixed(2) : "-";
    const perRound = {};
    for (const kind of kinds) {
      const of = (stack) => results.filter((r) => r.kind === kind.name && r.stack === stack);
      const ms = (stack) => of(stack).map((r) => r.ms);
      const appMs = median(ms("app"));
      const limitMs = median(ms("limit"));
      const peerMs = median(ms("peer"));
      // The ratios round by round: each pair ran back to back in the same round.
      const paired = (stack) => of("app").map((a) => {
        const other = of(stack).find((r) => r.round === a.round);
        return other ? other.ms / a.ms : NaN;
      }).filter((ratio) => !Number.isNaN(ratio));
      const limitRatios = paired("limit");
      const peerRatios = paired("peer");
      const mbps = (value) => ((kind.bytes / 1e6) / (value / 1000)).toFixed(1);
      const label = kind.name + ", " + (kind.bytes / MiB).toFixed(1) + " MiB";
      row(label, appMs, limitMs, "in-page limit", "ms", median(limitRatios), ">= 0.90", median(limitRatios) >= 0.9,
        "paired " + spread(limitRatios));
      row(label, appMs, peerMs, "peer (chromium)", "ms", median(peerRatios), ">= 1.30", median(peerRatios) >= 1.3,
        "paired " + spread(peerRatios));
      // The floor the application reads through and the limit does not: where the widget parses
      // faster than the pseudo terminal carries, the limit's ratio is out of reach.
      const ptyRatios = paired("pty");
      row(label, appMs, median(ms("pty")), "pseudo terminal alone", "ms", median(ptyRatios), "(report)", true,
        "paired " + spread(ptyRatios));
      notes.push("throughput " + kind.name + ": MB/s app " + mbps(appMs) + ", limit " + mbps(limitMs) + ", peer " + mbps(peerMs) +
        "; spread (ms) app " + spreadOf(ms("app")) + ", limit " + spreadOf(ms("limit")) + ", peer " + spreadOf(ms("peer")) +
        "; limit/app by round " + spread(limitRatios) + ", peer/app by round " + spread(peerRatios));
      perRound[kind.name] = Object.fromEntries(["app", "limit", "peer", "pty"].map((stack) => [stack, of(stack).map((r) => Math.round(r.ms))]));
      perRound[kind.name].app_writes = of("app").map((r) => r.writes);
      perRound[kind.name].profile_medians = Object.fromEntries(["app", "limit", "peer"].map((stack) => {
        const list = of(stack).map((r) => r.profile).filter(Boolean);
        if (!list.length) return [stack, null];
        return [stack, Object.fromEntries(Object.keys(list[0]).map((key) => [key, median(list.map((p) => p[key]))]))];
      }));
      perRound[kind.name].app_starved_ms = of("app").map((r) => r.starved_ms);
    }
    const sizes = [...new Set(results.map((r) => r.stack + " " + r.cols + "x" + r.rows))].join(", ");
    notes.push("throughput: terminal sizes " + sizes + "; every round (ms): " + JSON.stringify(perRound));
  }

  if (wanted("echo")) {

    log("keystroke echo: the application and the peer (" + KEYS + " keys idle, " + KEYS + " under load)");
    const echoes = { app: await echo("app"), peer: await echo("peer"), minimal: await echo("minimal") };
    for (const phase of ["idle", "load"]) {
      const samples = (stack) => echoes[stack].filter((r) => r.phase === phase).flatMap((r) => r.samples);
      for (const p of [50, 95, 99]) {
        const a = percentile(samples("app"), p);
        const b = percentile(samples("peer"), p);
        const targeted = p !== 95;
        row("echo " + phase + " p" + p, a, b, "peer (chromium)", "ms", a / b, targeted ? "<= 1.00" : "(report)", !targeted || a <= b,
          samples("app").length + " keys " + spreadOf(samples("app")) + " vs " + spreadOf(samples("peer")));
      }
      // The usual stack's transport inside WebKitGTK: what the same page in the same engine does.
      const a = percentile(samples("app"), 50);
      const c = percentile(samples("minimal"), 50);
      row("echo " + phase + " p50", a, c, "same page, WebKitGTK+ws", "ms", a / c, "(report)", true);
  }
  const arrivals = (stack) => echoes[stack].filter((r) => r.phase === "load").flatMap((r) => r.arrivals || []);
  notes.push("echo under load, arrival at the page p50/p99 (ms): " +
    JSON.stringify(Object.fromEntries(Object.keys(echoes).map((stack) =>
      [stack, [percentile(arrivals(stack), 50), percentile(arrivals(stack), 99)].map(Math.round)]))));
  }

  if (wanted("startup")) {

    log("start-up: " + STARTS + " runs of the application and of the minimal WebKitGTK program");
    const starts = { app: [], minimal: [] };
    for (let i = 0; i < STARTS; i++) for (const stack of ["app", "minimal"]) starts[stack].push(await startup(stack));
    for (const what of ["prompt", "ready"]) {
      const a = median(starts.app.map((s) => s[what]));
      const b = median(starts.minimal.map((s) => s[what]));
      row("start-up to " + (what === "prompt" ? "first prompt drawn" : "ready report"), a, b, "minimal WebKitGTK", "ms", a / b, "<= 1.15", a / b <= 1.15, "runs " + spreadOf(starts.app.map((s) => s[what])) + " vs " + spreadOf(starts.minimal.map((s) => s[what])));
  }
  notes.push("start-up runs (ms): " + JSON.stringify(starts));
  }

  if (wanted("memory")) {

    log("memory: " + MEMORY_RUNS + " runs of each stack (idle, then 8 panes after 10 MiB each)");
    const memories = { app: [], minimal: [], peer: [] };
    for (let i = 0; i < MEMORY_RUNS; i++) {
      memories.app.push(await memory("app", true));
      memories.minimal.push(await memory("minimal", false));
      memories.peer.push(await memory("peer", true));
  }
  const memoryOf = (stack, phase) => median(memories[stack].map((m) => m[phase].mb));
  const appIdle = memoryOf("app", "idle");
  const memorySpread = (stack, phase) => spreadOf(memories[stack].map((m) => m[phase].mb));
  row("memory (PSS) idle, one tab", appIdle, memoryOf("minimal", "idle"), "minimal WebKitGTK", "MB", appIdle / memoryOf("minimal", "idle"), "<= 1.10", appIdle / memoryOf("minimal", "idle") <= 1.1,
    "runs " + memorySpread("app", "idle") + " vs " + memorySpread("minimal", "idle"));
  row("memory (PSS) idle, one tab", appIdle, memoryOf("peer", "idle"), "peer (chromium+node)", "MB", appIdle / memoryOf("peer", "idle"), "< 1.00", appIdle < memoryOf("peer", "idle"));
  const appPanes = memoryOf("app", "panes");
  row("memory (PSS) 8 panes x 10 MiB", appPanes, memoryOf("peer", "panes"), "peer (chromium+node)", "MB", appPanes / memoryOf("peer", "panes"), "<= 0.60", appPanes <= 0.6 * memoryOf("peer", "panes"),
    "runs " + memorySpread("app", "panes") + " vs " + memorySpread("peer", "panes"));
  const appLater = memoryOf("app", "later");
  row("memory (PSS) 8 panes, 40 s later", appLater, memoryOf("peer", "later"), "peer (chromium+node)", "MB", appLater / memoryOf("peer", "later"), "<= 0.60", appLater <= 0.6 * memoryOf("peer", "later"),
    "runs " + memorySpread("app", "later") + " vs " + memorySpread("peer", "later"));
  notes.push("memory runs (MB): " + JSON.stringify(memories, (k, v) => (typeof v === "number" ? Math.round(v) : v)));
  }

  if (wanted("paste")) {
    const sizes = (process.env.BENCH_PASTE_MB || "1,2,5,10").split(",").map((mb) => Number(mb) * 1000 * 1000);
    const rounds = quick ? 1 : 3;
    log("paste: " + sizes.map((s) => s / 1e6 + " MB").join(", ") + " (" + rounds + " rounds each)");
    const pastes = await paste("app", sizes, rounds);
    const msOf = (size) => median(pastes.filter((r) => r.size === size).map((r) => r.ms));
    for (const size of sizes) {
      const ms = msOf(size);
      const target = size >= 10e6 ? "<= 2000 ms" : "(report)";
      // The ratio: time per byte against the smallest paste's (1.00 or below: linear or better).
      row("paste " + size / 1e6 + " MB to a raw reader", ms, NaN, "-", "ms", (ms / msOf(sizes[0])) / (size / sizes[0]), target, size < 10e6 || ms <= 2000,
        "per byte vs " + sizes[0] / 1e6 + " MB");
    }
    notes.push("paste rounds (ms from the key; the page's own times from its keydown): " +
      JSON.stringify(pastes.map((r) => ({ MB: r.size / 1e6, ms: r.ms, read: r.read_ms, chars: r.read_chars,
        command: r.command_ms, widget: [r.widget_start_ms, r.widget_ms], end: r.end_ms }))));
  }

  console.log("");
  printTable();
  console.log("");
  notes.forEach((note) => console.log(note));
}

main()
  .catch((error) => {
    console.error("bench: " + (error && error.stack ? error.stack : error));
    process.exitCode = 1;
  })
  .finally(() => {
    fs.rmSync(scratch, { recursive: true, force: true });
  });
