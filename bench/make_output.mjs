// Writes a file of typical terminal output: colour directory listings and build logs, with
// some UTF-8 (Persian file names and messages among it). The same seed gives the same bytes, so
// every run and every stack reads exactly the same file. The last line is the end marker the
// benchmark page watches for.
//
//   node bench/make_output.mjs OUT_FILE SIZE_MIB
import fs from "node:fs";

export const END_MARKER = "TOVIK-BENCH-END-OF-OUTPUT";

const [out, sizeArg] = process.argv.slice(2);
if (!out || !sizeArg) {
  console.error("usage: node bench/make_output.mjs OUT_FILE SIZE_MIB");
  process.exit(2);
}
const target = Math.round(Number(sizeArg) * 1024 * 1024);

// A small deterministic generator (xorshift32): no two runs may differ.
let state = 0x2545f491;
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

const fd = fs.openSync(out, "w");
let written = 0;
const marker = Buffer.from(END_MARKER + "\n");
while (written < target - marker.length) {
  const block = Buffer.from((rnd(2) ? listing() : buildLog()).join("\n") + "\n");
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
