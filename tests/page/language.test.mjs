// Which language and direction the page starts in, and what it shows in each.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { sharedStack } from "./harness.mjs";

const stack = sharedStack();

function chrome(page) {
  return page.evaluate(() => ({
    lang: document.documentElement.lang,
    dir: document.documentElement.dir,
    title: document.title,
    newTab: document.getElementById("newTab").title,
    newTabLabel: document.getElementById("newTab").getAttribute("aria-label"),
    placeholder: document.getElementById("findInput").placeholder,
  }));
}

const PERSIAN = { lang: "fa", dir: "rtl", title: "پایانه", newTab: "زبانهٔ تازه", placeholder: "جست‌وجو در خروجی" };
const ENGLISH = { lang: "en", dir: "ltr", title: "Terminal", newTab: "New tab", placeholder: "Find in output" };
const GERMAN = { lang: "de", dir: "ltr", title: "Terminal", newTab: "Neue Registerkarte", placeholder: "In der Ausgabe suchen" };

describe("language and direction at start", () => {
  const rows = [
    { name: "boot language ar gives Persian", bootLang: "ar", browserLang: "en-US", want: PERSIAN },
    { name: "empty boot language defers to the browser (en-US)", bootLang: "", browserLang: "en-US", want: ENGLISH },
    { name: "boot language wins over the browser", bootLang: "en", browserLang: "de-DE", want: ENGLISH },
    { name: "boot language fa", bootLang: "fa", browserLang: "en-GB", want: PERSIAN },
    { name: "stored language wins over the boot language", storage: { lang: "de" }, bootLang: "fa", browserLang: "en-US", want: GERMAN },
    { name: "stored null lets the boot language decide", storage: { lang: null }, bootLang: "en", browserLang: "fa-IR", want: ENGLISH },
    { name: "browser de-AT gives German", bootLang: "", browserLang: "de-AT", want: GERMAN },
    { name: "browser fr-FR gives Persian", bootLang: "", browserLang: "fr-FR", want: PERSIAN },
    { name: "browser language C gives Persian", bootLang: "", browserLang: "C", want: PERSIAN },
    { name: "no boot global at all: the browser decides", bootLang: undefined, browserLang: "EN-us", want: ENGLISH },
    { name: "storage that is not JSON: defaults", storage: "{not json", bootLang: "de", browserLang: "en-US", want: GERMAN },
  ];
  for (const row of rows) {
    test(row.name, async () => {
      const session = await stack.open(row);
      try {
        const got = await chrome(session.page);
        assert.deepEqual(got, { ...row.want, newTabLabel: row.want.newTab });
        // The page must not write the language it chose on its own: the boot language keeps
        // deciding at later starts.
        if (row.storage === undefined) assert.equal(await session.stored(), null);
      } finally {
        await session.close();
      }
    });
  }

  test("a stored language the page has no table for falls back to English, left to right", async () => {
    const session = await stack.open({ storage: { lang: "ar" }, bootLang: "fa" });
    try {
      assert.deepEqual(await chrome(session.page), {
        lang: "ar",
        dir: "ltr",
        title: "Terminal",
        newTab: "New tab",
        newTabLabel: "New tab",
        placeholder: "Find in output",
      });
    } finally {
      await session.close();
    }
  });
});

describe("texts in each language", () => {
  const shells = [
    { id: "login", name: "shell-login", path: "/usr/bin/zsh" },
    { id: "bash", name: "shell-bash", path: "/bin/bash" },
    { id: "zsh", name: "shell-zsh", path: "/usr/bin/zsh5" },
    { id: "fish", name: "shell-fish", path: "/usr/bin/fish" },
    { id: "pwsh", name: "shell-pwsh", path: "/usr/bin/pwsh" },
    { id: "sh", name: "shell-sh", path: "/bin/sh" },
    { id: "ps", name: "shell-ps", path: "C:\\Windows\\System32\\powershell.exe" },
    { id: "odd", name: "shell-unknown-kind", path: "/opt/odd" },
  ];
  const rows = [
    {
      lang: "en",
      labels: ["Login shell", "Bash", "Zsh", "Fish", "Advanced shell (PowerShell)", "Basic shell (sh)", "Windows shell (advanced)", "shell-unknown-kind"],
      settings: "Settings",
      exited: "[The shell has ended — press any key to close, or open a new tab.]",
    },
    {
      lang: "de",
      labels: ["Anmelde-Shell", "Bash", "Zsh", "Fish", "Erweiterte Shell (PowerShell)", "Einfache Shell (sh)", "Windows-Shell (erweitert)", "shell-unknown-kind"],
      settings: "Einstellungen",
      exited: "[Die Shell wurde beendet – eine Taste schließt, oder neue Registerkarte öffnen.]",
    },
    {
      lang: "fa",
      labels: ["پوستهٔ ورودِ کاربر", "پوستهٔ Bash", "پوستهٔ Zsh", "پوستهٔ Fish", "پوستهٔ پیشرفته (PowerShell)", "پوستهٔ سادهٔ sh", "پوستهٔ پیشرفتهٔ ویندوز", "shell-unknown-kind"],
      settings: "تنظیمات",
      exited: "[کارِ پوسته پایان یافت — برای بستن کلیدی بزنید، یا «زبانهٔ تازه» را بزنید.]",
    },
  ];
  for (const row of rows) {
    test(`shell labels, tab title and the ended line in ${row.lang}`, async () => {
      const session = await stack.open({ bootLang: row.lang, shells });
      try {
        await session.page.click("#profiles");
        const labels = await session.page.$$eval("#menu button .ml", (list) => list.map((el) => el.textContent));
        assert.deepEqual(labels, [...row.labels, row.settings]);
        const [tab] = await session.tabs();
        assert.equal(tab.title, row.labels[0], "the first pane runs the list's first shell, labelled");
        await session.emit("pty-exit", { id: 1 });
        await session.waitForPaneText(row.exited);
        assert.equal((await session.tabs())[0].dead, true);
      } finally {
        await session.close();
      }
    });
  }
});
