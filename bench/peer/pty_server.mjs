// Benchmark-only: the server side of the usual web-terminal stack. node-pty runs each session's
// shell; its output goes to the page as WebSocket text frames (npm ws) exactly as node-pty hands
// it over, and the page's keys go straight to the pseudo terminal. It also serves the terminal
// page over http on 127.0.0.1, with the benchmark's scripts put in front of the page's own.
//
// Speaks to the driver (bench/run.mjs) like tovik-bench-app: "LISTEN port" once, then a line
// "BENCH {json}" per report from the page; a "wait" or "memory" report is answered with the next
// line the driver writes to standard input.
//
//   BENCH_PAGE_CONFIG='{...}' BENCH_LIMIT_DIR=/tmp/outputs node bench/peer/pty_server.mjs
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";
import pty from "node-pty";
import { WebSocketServer } from "ws";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const pageConfig = process.env.BENCH_PAGE_CONFIG || "{}";
// The build tree, as bench/run.mjs has it: the page script is generated there.
const buildDir = process.env.TOVIK_BUILD_DIR || path.join(root, "build");

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".txt": "text/plain; charset=utf-8",
};

// The page under the keys of the application's asset table.
const sources = new Map();
for (const asset of JSON.parse(fs.readFileSync(path.join(root, "manifest/assets.json"), "utf8")).assets) {
  if (asset.source.startsWith("@icons/")) continue;
  let file = path.join(root, asset.source);
  if (asset.source.startsWith("@npm/")) file = path.join(root, "node_modules", asset.source.slice("@npm/".length));
  if (asset.source.startsWith("@web/")) file = path.join(buildDir, "generated/web", asset.source.slice("@web/".length));
  sources.set(asset.key, file);
}
sources.set("/bench/peer_bridge.js", path.join(root, "bench/page/peer_bridge.js"));
sources.set("/bench/bench_hook.js", path.join(root, "bench/page/bench_hook.js"));
// The files the in-page limit reads.
const limitDir = process.env.BENCH_LIMIT_DIR;
const limitFile = (pathname) =>
  limitDir && /^\/bench\/[^/.][^/]*$/.test(pathname) ? path.join(limitDir, pathname.slice("/bench/".length)) : undefined;

let port = 0;
const injected = () =>
  '<script>window.__BENCH=' + pageConfig + ';window.__BENCH_WS="ws://127.0.0.1:' + port + '";</script>' +
  '<script src="/bench/peer_bridge.js"></script><script src="/bench/bench_hook.js"></script>';

const server = http.createServer((request, response) => {
  const pathname = new URL(request.url, "http://127.0.0.1").pathname;
  const file = sources.get(pathname === "/" ? "/index.html" : pathname) || limitFile(pathname);
  if (!file || !fs.existsSync(file)) {
    response.writeHead(404, { "content-type": "text/plain" });
    response.end("not found");
    return;
  }
  let body = fs.readFileSync(file);
  if (pathname === "/" || pathname === "/index.html")
    body = body.toString("utf8").replace("<head>", "<head>" + injected());
  const type = TYPES[path.extname(file)] || "application/octet-stream";
  response.writeHead(200, { "content-type": type, "cache-control": "no-store" });
  response.end(body);
});

const sessions = new Map();
const wss = new WebSocketServer({ server });
const pendingAcks = [];
const input = readline.createInterface({ input: process.stdin });
// A "wait" or "memory" report is answered with the driver's next line (as JSON; null if none).
const lines = [];
const answerFromLines = () => {
  while (pendingAcks.length && lines.length) {
    let value = null;
    try {
      value = JSON.parse(lines.shift());
    } catch (_) {
      // Not JSON: a plain go-ahead.
    }
    pendingAcks.shift()(value);
  }
};
input.on("line", (line) => {
  lines.push(line);
  answerFromLines();
});

wss.on("connection", (socket, request) => {
  const url = new URL(request.url, "http://127.0.0.1");
  if (url.pathname === "/pty") {
    const id = Number(url.searchParams.get("id"));
    const term = pty.spawn(url.searchParams.get("shell") || "/bin/sh", [], {
      name: "xterm-256color",
      cols: Number(url.searchParams.get("cols")) || 80,
      rows: Number(url.searchParams.get("rows")) || 24,
      cwd: process.env.HOME,
      env: Object.assign({}, process.env, { TERM: "xterm-256color", COLORTERM: "truecolor" }),
    });
    sessions.set(id, term);
    term.onData((data) => socket.send(data));
    term.onExit(() => socket.close());
    socket.on("message", (data) => term.write(data.toString()));
    socket.on("close", () => {
      sessions.delete(id);
      try {
        term.kill("SIGHUP");
      } catch (_) {
        // Already gone.
      }
    });
    return;
  }
  socket.on("message", (data) => {
    const message = JSON.parse(data.toString());
    const answer = (value = null) => socket.send(JSON.stringify({ seq: message.seq, value: value }));
    if (message.op === "resize") {
      const term = sessions.get(message.id);
      if (term) term.resize(message.cols, message.rows);
      answer();
    } else if (message.op === "report") {
      const report = Object.assign({}, message.report, { recv_epoch_ms: Date.now() });
      process.stdout.write("BENCH " + JSON.stringify(report) + "\n");
      if (report.kind === "memory" || report.kind === "wait") {
        pendingAcks.push(answer);
        answerFromLines();
      } else answer();
    } else {
      answer();
    }
  });
});

server.listen(0, "127.0.0.1", () => {
  port = server.address().port;
  process.stdout.write("LISTEN " + port + "\n");
});
