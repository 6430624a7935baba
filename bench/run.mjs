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
const big = path.join(scratch, "output-32mib.txt");
const medium = path.join(scratch, "output-10mib.txt");
const log = (line) => process.stderr.write("bench: " + line + "\n");

function generate(file, mib) {
  execFileSync(process.execPath, [path.join(root, "bench/make_output.mjs"), file, String(mib)]);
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

function pageConfig(mode, stack, extra) {
  return JSON.stringify({
    mode, stack, marker: MARKER, prompt: PROMPT, shell: "/bin/sh", file: big,
    limitUrl: "bench/output.txt", rounds: ROUNDS, keys: KEYS, settleMs: 3000, ...extra,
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
  ack() {
    this.child.stdin.write("go\n");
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
  const env = { ...userEnv("app"), BENCH_PAGE_CONFIG: config, BENCH_LIMIT_FILE: big };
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
  const env = { ...userEnv("minimal"), BENCH_PAGE_CONFIG: config, BENCH_LIMIT_FILE: big };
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
  const env = { ...userEnv("peer"), BENCH_PAGE_CONFIG: config, BENCH_LIMIT_FILE: big };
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
      "--password-store=basic", "--window-position=0,0", "--window-size=1280,800",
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

async function throughput(stack, withLimit) {
  const config = pageConfig("throughput", stack, { limit: withLimit, limitStack: stack + "-limit" });
  return STACKS[stack](config, async (reporter) => {
    await reporter.next((r) => r.kind === "done", 600000);
    return reporter.reports.filter((r) => r.kind === "throughput");
  });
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
// Milliseconds under a hundred (the echo figures) keep a decimal.
const fmt = (value, unit) =>
  value === undefined || Number.isNaN(value) ? "-" : value.toFixed(unit === "MB" || (unit === "ms" && value >= 100) ? 0 : 1) + " " + unit;

function printTable() {
  const header = ["figure", "tovik", "against", "value", "ratio", "target", "met"];
  const lines = rows.map((r) => [r.figure, fmt(r.ours, r.unit), r.theirName, fmt(r.theirs, r.unit), r.ratio.toFixed(2), r.target, r.met ? "yes" : "NO"]);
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
  const mib = 32;
  const notes = [];

  if (wanted("throughput")) {
    log("throughput: the application and the in-page limit (" + ROUNDS + " rounds each)");
    const ours = await throughput("app", true);
    log("throughput: the peer (" + ROUNDS + " rounds)");
    const peer = await throughput("peer", false);
    log("throughput: the same page in WebKitGTK fed over a WebSocket (" + ROUNDS + " rounds)");
    const viaWs = await throughput("minimal", false);
    const appMs = median(ours.filter((r) => r.stack === "app").map((r) => r.ms));
    const limitMs = median(ours.filter((r) => r.stack === "app-limit").map((r) => r.ms));
    const peerMs = median(peer.filter((r) => r.stack === "peer").map((r) => r.ms));
    const mbps = (ms) => ((mib * 1.048576) / (ms / 1000)).toFixed(1) + " MB/s";
    // Each limit round runs right after the application's round in the same page, so the two
    // share whatever the machine was doing; their ratio, round by round, is the steadier figure.
    const paired = median(ours.filter((r) => r.stack === "app").map((r) => {
      const limit = ours.find((l) => l.stack === "app-limit" && l.round === r.round);
      return limit ? limit.ms / r.ms : NaN;
    }).filter((ratio) => !Number.isNaN(ratio)));
    row("throughput, 32 MiB cat", appMs, limitMs, "in-page limit", "ms", paired, ">= 0.90", paired >= 0.9,
      "app " + mbps(appMs) + ", limit " + mbps(limitMs));
    row("throughput, 32 MiB cat", appMs, peerMs, "peer (chromium)", "ms", peerMs / appMs, ">= 1.80", peerMs / appMs >= 1.8,
      "peer " + mbps(peerMs));

    const wsMs = median(viaWs.filter((r) => r.stack === "minimal").map((r) => r.ms));
    row("throughput, 32 MiB cat", appMs, wsMs, "same page, WebKitGTK+ws", "ms", wsMs / appMs, "(report)", true);
    const geometry = (list) => [...new Set(list.filter((r) => r.cols).map((r) => r.cols + "x" + r.rows))].join(" ");
    notes.push("throughput: app " + mbps(appMs) + ", limit " + mbps(limitMs) + ", peer " + mbps(peerMs) +
      "; terminal size app " + geometry(ours) + ", peer " + geometry(peer) + ", webkit+ws " + geometry(viaWs) +
      "; every round (ms): " +
      JSON.stringify({
        app: ours.filter((r) => r.stack === "app").map((r) => Math.round(r.ms)),
        limit: ours.filter((r) => r.stack !== "app").map((r) => Math.round(r.ms)),
        peer: peer.map((r) => Math.round(r.ms)),
        webkit_ws: viaWs.map((r) => Math.round(r.ms)),
        app_evaluations: ours.filter((r) => r.stack === "app").map((r) => r.tasks),
      app_starved_ms: ours.filter((r) => r.stack === "app").map((r) => r.starved_ms),
      }));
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
        row("echo " + phase + " p" + p, a, b, "peer (chromium)", "ms", a / b, targeted ? "<= 1.00" : "(report)", !targeted || a <= b);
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
      row("start-up to " + (what === "prompt" ? "first prompt drawn" : "ready report"), a, b, "minimal WebKitGTK", "ms", a / b, "<= 1.50", a / b <= 1.5);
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
  row("memory (PSS) idle, one tab", appIdle, memoryOf("minimal", "idle"), "minimal WebKitGTK", "MB", appIdle / memoryOf("minimal", "idle"), "<= 1.20", appIdle / memoryOf("minimal", "idle") <= 1.2);
  row("memory (PSS) idle, one tab", appIdle, memoryOf("peer", "idle"), "peer (chromium+node)", "MB", appIdle / memoryOf("peer", "idle"), "< 1.00", appIdle < memoryOf("peer", "idle"));
  const appPanes = memoryOf("app", "panes");
  row("memory (PSS) 8 panes x 10 MiB", appPanes, memoryOf("peer", "panes"), "peer (chromium+node)", "MB", appPanes / memoryOf("peer", "panes"), "< 1.00", appPanes < memoryOf("peer", "panes"));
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
      row("paste " + size / 1e6 + " MB to a raw reader", ms, NaN, "-", "ms", (ms / msOf(sizes[0])) / (size / sizes[0]), target, size < 10e6 || ms <= 2000);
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
