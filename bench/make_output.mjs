// Writes a file of terminal output of one kind: "mixed" (colour directory listings and build logs,
// with some UTF-8: Persian file names and messages among it), "build" (a colour-heavy build log:
// nearly every line changes colour several times), "unicode" (text that is mostly outside
// ASCII: Persian, CJK and emoji, combining marks, box drawing), "redraw" (full screens drawn
// again and again from the top, as an editor or top does), "progress" (progress bars and
// counters rewritten in place after a carriage return, in colour, some of it Persian) or "wide"
// (lines of thousands of columns, which the terminal wraps). The same seed gives the same
// bytes, so every run and every stack reads exactly the same file; another SEED gives other
// bytes of the same kind, and other shapes (screen sizes, bar widths, line lengths). The last
// line is the end marker the benchmark page watches for.
//
//   node bench/make_output.mjs OUT_FILE SIZE_MIB [KIND] [SEED]
import fs from "node:fs";

export const END_MARKER = "TOVIK-BENCH-END-OF-OUTPUT";

const [out, sizeArg, kind = "mixed", seedArg] = process.argv.slice(2);
if (!out || !sizeArg) {
  console.error("usage: node bench/make_output.mjs OUT_FILE SIZE_MIB");
  process.exit(2);
}
const target = Math.round(Number(sizeArg) * 1024 * 1024);

// A small deterministic generator (xorshift32): no two runs may differ.
let state = { mixed: 0x2545f491, build: 0x1b5a93c7, unicode: 0x7f4a7c15, redraw: 0x3c6ef372,
  progress: 0x510e527f, wide: 0x6a09e667 }[kind];
if (state === undefined) {
  console.error("unknown kind " + kind + ": mixed, build, unicode, redraw, progress or wide");
  process.exit(2);
}
if (seedArg !== undefined) state = (state ^ Math.imul(Number(seedArg) >>> 0, 0x9e3779b1)) >>> 0 || 1;
function rnd(n) {
  state ^= state << 13;
  state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5;
  state >>>= 0;
  return state % n;
}
const pick = (list) => list[rnd(list.length)];

const ESC = "\x1b[";
const NAMES = [
  "main.cpp", "shell.cpp", "event_hub.cpp", "README.md", "CMakeLists.txt", "package.json",
  "libtovik_common.a", "build.ninja", "config.h", "style.css", "app.js", "index.html",
  "گزارش_ماهانه.pdf", "عکس‌های_سفر", "یادداشت‌ها.txt", "پروژه_نهایی", "فهرست.csv",
  "résumé.docx", "Übersicht.ods", "naïve_bayes.py", "data_2024.json", "notes.org",
];
const DIRS = ["src", "tests", "bench", "web", "build", "node_modules", "اسناد", "دانلودها", "docs"];
const USERS = ["root", "tovik", "بهار"];
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const WARNINGS = [
  "unused variable ‘count’ [-Wunused-variable]",
  "comparison of integer expressions of different signedness [-Wsign-compare]",
  "declaration of ‘size’ shadows a member of ‘Reader’ [-Wshadow]",
  "‘return’ with no value, in function returning non-void",
];
const PERSIAN_LINES = [
  "ساخت با موفقیت به پایان رسید.",
  "هشدار: پرونده‌ای با این نام از پیش هست.",
  "در حال بارگیری بسته‌ها… ۴۲٪",
  "خطا: دسترسی رد شد.",
];

function listing() {
  const lines = ["total " + (rnd(900) + 100)];
  const count = 8 + rnd(20);
  for (let i = 0; i < count; i++) {
    const dir = rnd(4) === 0;
    const exec = !dir && rnd(6) === 0;
    const name = dir ? pick(DIRS) : pick(NAMES);
    const mode = dir ? "drwxr-xr-x" : exec ? "-rwxr-xr-x" : "-rw-r--r--";
    const size = String(dir ? 4096 : rnd(2_000_000)).padStart(8);
    const when = pick(MONTHS) + " " + String(1 + rnd(28)).padStart(2) + " " +
      String(rnd(24)).padStart(2, "0") + ":" + String(rnd(60)).padStart(2, "0");
    const user = pick(USERS);
    const shown = dir ? ESC + "01;34m" + name + ESC + "0m" : exec ? ESC + "01;32m" + name + ESC + "0m" : name;
    lines.push(mode + " " + (1 + rnd(9)) + " " + user + " " + user + " " + size + " " + when + " " + shown);
  }
  return lines;
}

function buildLog() {
  const lines = [];
  const steps = 10 + rnd(30);
  for (let i = 1; i <= steps; i++) {
    const percent = Math.floor((i * 100) / steps);
    const file = pick(DIRS) + "/" + pick(NAMES).replace(/\.[a-z]+$/, "") + ".cpp";
    lines.push("[" + String(percent).padStart(3) + "%] " + ESC + "32mBuilding CXX object " + file + ".o" + ESC + "0m");
    if (rnd(5) === 0) {
      const line = 1 + rnd(400);
      lines.push(ESC + "01m" + file + ":" + line + ":" + (1 + rnd(80)) + ": " + ESC + "01;35mwarning: " +
        ESC + "m" + pick(WARNINGS));
      lines.push("  " + String(line).padStart(4) + " |     std::size_t size = buffer.size();");
      lines.push("       |                 " + ESC + "01;35m^~~~~" + ESC + "m");
    }
    if (rnd(7) === 0) lines.push(pick(PERSIAN_LINES));
  }
  lines.push(ESC + "1;32m[100%] Built target tovik-terminal" + ESC + "0m");
  return lines;
}

// Compiler and test-runner output as a coloured terminal shows it: 256-colour and truecolour
// progress, bold file names, coloured diagnostics with carets, coloured pass/fail lines.
function colourBuildLog() {
  const lines = [];
  const steps = 20 + rnd(40);
  for (let i = 1; i <= steps; i++) {
    const file = pick(DIRS) + "/" + pick(NAMES).replace(/\.[a-z]+$/, "") + ".cpp";
    const hue = 16 + rnd(216);
    lines.push(ESC + "38;5;" + hue + "m[" + String(i).padStart(4) + "/" + steps + "]" + ESC + "0m " +
      ESC + "1;32mBuilding" + ESC + "22;39m CXX object " + ESC + "4;36m" + file + ".o" + ESC + "0m " +
      ESC + "38;2;" + rnd(256) + ";" + rnd(256) + ";" + rnd(256) + "m" + (rnd(900) + 100) + " ms" + ESC + "0m");
    if (rnd(3) === 0) {
      const line = 1 + rnd(400);
      const col = 1 + rnd(60);
      lines.push(ESC + "1m" + file + ":" + line + ":" + col + ": " + ESC + "1;35mwarning: " + ESC + "0;1m" +
        pick(WARNINGS) + ESC + "0m");
      lines.push(" " + ESC + "2m" + String(line).padStart(4) + " |" + ESC + "22m     " + ESC + "33mstd::size_t" +
        ESC + "39m " + ESC + "1;35msize" + ESC + "0m = " + ESC + "36mbuffer" + ESC + "39m." + ESC + "32msize" + ESC + "39m();");
      lines.push("      |" + " ".repeat(col) + ESC + "1;35m^~~~" + ESC + "0m");
    }
    if (rnd(4) === 0) {
      const ok = rnd(5) !== 0;
      lines.push(ESC + (ok ? "42;30m PASS " : "41;97m FAIL ") + ESC + "0m " + ESC + "2m" + pick(DIRS) + "/" + ESC + "22;1m" +
        pick(NAMES) + ESC + "0m " + ESC + "33m(" + rnd(500) + " ms)" + ESC + "0m");
    }
  }
  lines.push(ESC + "1;38;5;46m[100%] Built target tovik-terminal" + ESC + "0m");
  return lines;
}

const CJK = "終端の出力は速くなければならない。文字化けは許されない。日本語と中文混合的文本，还有한국어 문장도 있습니다。";
const EMOJI = ["😀", "🚀", "✅", "❌", "📁", "📄", "🔥", "👍🏽", "👨‍👩‍👧", "🇮🇷", "🇩🇪", "⚠️"];
const COMBINING = ["é", "ñ", "ö", "ą̃", "ṩ", "ǘ", "Å"];
const BOX = ["─", "│", "┌", "┐", "└", "┘", "├", "┤", "═", "║", "█", "░"];
// Mostly non-ASCII lines: a tree drawn with box characters, CJK and Persian prose, emoji lists.
function unicodeText() {
  const lines = [];
  const count = 10 + rnd(20);
  for (let i = 0; i < count; i++) {
    switch (rnd(5)) {
      case 0:
        lines.push(pick(BOX) + pick(BOX).repeat(2 + rnd(6)) + " " + pick(NAMES) + " " + pick(EMOJI));
        break;
      case 1: {
        const start = rnd(CJK.length - 20);
        lines.push(CJK.slice(start, start + 10 + rnd(CJK.length - start - 10)));
        break;
      }
      case 2:
        lines.push(pick(PERSIAN_LINES) + " " + pick(PERSIAN_LINES));
        break;
      case 3:
        lines.push(Array.from({ length: 4 + rnd(12) }, () => pick(EMOJI)).join(" "));
        break;
      default:
        lines.push(Array.from({ length: 6 + rnd(10) }, () => pick(COMBINING) + pick(["a", "o", "u"]) + pick(COMBINING)).join(" "));
    }
  }
  return lines;
}

// The screen's shape for the kinds that draw on it, fixed per file.
const screen = { rows: 40 + rnd(20), cols: 120 + rnd(80) };

// One full screen as top or an editor draws it: home, every row rewritten with colours and
// erased to its end, a status line in reverse video.
function redrawScreen() {
  const parts = [ESC + "H"];
  parts.push(ESC + "7m" + (" top - " + String(rnd(24)).padStart(2, "0") + ":" + String(rnd(60)).padStart(2, "0") +
    " up " + rnd(99) + " days, load average: " + (rnd(2000) / 100).toFixed(2)).padEnd(screen.cols).slice(0, screen.cols) + ESC + "0m");
  for (let row = 2; row < screen.rows; row++) {
    const pid = String(1 + rnd(99999)).padStart(7);
    const user = pick(USERS).padEnd(8);
    const cpu = (rnd(1000) / 10).toFixed(1).padStart(5);
    const mem = (rnd(500) / 10).toFixed(1).padStart(5);
    const name = pick(NAMES);
    const hot = cpu > 50;
    const line = pid + " " + user + " " + (hot ? ESC + "1;31m" : "") + cpu + (hot ? ESC + "0m" : "") + " " + mem +
      "  " + ESC + "36m" + name + ESC + "0m";
    parts.push(ESC + row + ";1H" + line + ESC + "K");
  }
  return [parts.join("")];
}

// Downloads and build steps that rewrite their line after a carriage return many times before
// the line ends.
function progressLines() {
  const lines = [];
  const width = 20 + rnd(40);
  const items = 3 + rnd(6);
  for (let i = 0; i < items; i++) {
    const name = rnd(4) === 0 ? pick(PERSIAN_LINES) : pick(NAMES);
    const updates = 10 + rnd(40);
    let line = "";
    for (let u = 1; u <= updates; u++) {
      const done = Math.floor((u * width) / updates);
      const percent = Math.floor((u * 100) / updates);
      line += "\r" + ESC + "1m" + name + ESC + "0m " + ESC + "32m" + "█".repeat(done) + ESC + "2m" + "░".repeat(width - done) +
        ESC + "0m " + String(percent).padStart(3) + "% " + ESC + "33m" + (rnd(9000) / 100).toFixed(2) + " MB/s" + ESC + "0m" + ESC + "K";
    }
    lines.push(line);
  }
  return lines;
}

// Lines far wider than any window: log records with long JSON payloads, minified code.
function wideLines() {
  const lines = [];
  for (let i = 0; i < 2 + rnd(3); i++) {
    const target = 2000 + rnd(6000);
    let line = ESC + "2m" + "2026-12-31T" + String(rnd(24)).padStart(2, "0") + ":00:00Z" + ESC + "0m ";
    while (line.length < target) {
      line += rnd(3) === 0
        ? '"' + pick(NAMES) + '":{"size":' + rnd(100000) + ',"tags":["' + pick(DIRS) + '"]},'
        : "function " + pick(DIRS) + rnd(1000) + "(a,b){return a+b*" + rnd(100) + "};";
    }
    lines.push(line);
  }
  return lines;
}

const blocks = {
  mixed: () => (rnd(2) ? listing() : buildLog()),
  build: colourBuildLog,
  unicode: unicodeText,
  redraw: redrawScreen,
  progress: progressLines,
  wide: wideLines,
}[kind];

const fd = fs.openSync(out, "w");
let written = 0;
const marker = Buffer.from(END_MARKER + "\n");
while (written < target - marker.length) {
  const block = Buffer.from(blocks().join("\n") + "\n");
  const room = target - marker.length - written;
  // Cut at a line end, so that no character and no escape sequence is split.
  const slice = block.length <= room ? block : block.subarray(0, block.lastIndexOf(0x0a, room - 1) + 1);
  if (slice.length === 0) break;
  fs.writeSync(fd, slice);
  written += slice.length;
}
// Padding to the exact size, then the marker.
if (written < target - marker.length) {
  fs.writeSync(fd, Buffer.from("#".repeat(target - marker.length - written - 1) + "\n"));
  written = target - marker.length;
}
fs.writeSync(fd, marker);
fs.closeSync(fd);
