// The splash page: its language rule, and the name of the edition whose program shows it.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { sharedStack } from "./harness.mjs";

const stack = sharedStack();

async function openSplash({ lang, names, browserLang }) {
  const context = await stack.browser.newContext({ viewport: { width: 640, height: 400 } });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  // As the setup hook's splash script and the engine's language would have it.
  await page.addInitScript(
    ({ lang, names, browserLang }) => {
      Object.defineProperty(Navigator.prototype, "language", { get: () => browserLang, configurable: true });
      if (lang !== undefined) window.__TK_LANG = lang;
      if (names !== undefined) window.__TK_NAMES = names;
    },
    { lang, names, browserLang },
  );
  await page.goto(stack.server.origin + "/splash.html");
  const shown = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    dir: document.documentElement.dir,
    title: document.title,
    heading: document.getElementById("n").textContent,
    tagline: document.getElementById("e").textContent,
  }));
  await context.close();
  assert.deepEqual(errors, []);
  return shown;
}

const FILE_MANAGER = { fa: "مدیر فایل", en: "File Manager" };
const TERMINAL = { fa: "پایانه", en: "Terminal" };
const persian = (name) => ({ lang: "fa", dir: "rtl", title: name, heading: name, tagline: "زیست‌بوم تاویک" });
const english = (name, lang, dir = "ltr") => ({ lang, dir, title: name, heading: name, tagline: "Tovik" });

describe("splash", () => {
  const rows = [
    { name: "the terminal in Persian", lang: "fa", names: TERMINAL, browserLang: "en-US", want: persian("پایانه") },
    { name: "the terminal in English", lang: "en", names: TERMINAL, browserLang: "fa-IR", want: english("Terminal", "en") },
    { name: "no names: the terminal's own texts", lang: "en", browserLang: "en-US", want: english("Terminal", "en") },
    { name: "no names, Persian: the page as written", lang: "fa", browserLang: "en-US", want: persian("پایانه") },
    { name: "the file manager in Persian", lang: "FA", names: FILE_MANAGER, browserLang: "en-US", want: persian("مدیر فایل") },
    { name: "the file manager in English", lang: "en", names: FILE_MANAGER, browserLang: "fa-IR", want: english("File Manager", "en") },
    { name: "Arabic: English names, right to left", lang: "ar", names: FILE_MANAGER, browserLang: "en-US", want: english("File Manager", "ar", "rtl") },
    { name: "no boot language: the engine's German", lang: "", names: FILE_MANAGER, browserLang: "de-DE", want: english("File Manager", "de") },
    { name: "no boot language: the engine's Persian", lang: "", names: FILE_MANAGER, browserLang: "fa-IR", want: persian("مدیر فایل") },
  ];
  for (const row of rows) {
    test(row.name, async () => {
      assert.deepEqual(await openSplash(row), row.want);
    });
  }
});
