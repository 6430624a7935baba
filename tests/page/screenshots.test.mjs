// Pictures of the page in Persian (right to left) and English, saved as test artifacts for a
// person to look at. The layout facts that the pictures show are asserted as well.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { before, describe, test } from "node:test";
import { artifactsDir, sharedStack } from "./harness.mjs";

const stack = sharedStack();
before(() => fs.mkdirSync(artifactsDir, { recursive: true }));

const PROMPT = "\x1b[1;32muser@tovik\x1b[0m:\x1b[1;34m~/projects/tovik\x1b[0m$ ";
const FIRST_PANE =
  PROMPT + "ls --color\r\n" +
  "\x1b[1;34mbuild\x1b[0m  \x1b[1;34mmanifest\x1b[0m  \x1b[1;34msrc\x1b[0m  \x1b[1;34mweb\x1b[0m  CMakeLists.txt  README.md  \x1b[1;32mrun.sh\x1b[0m\r\n" +
  PROMPT + "git log --oneline -3\r\n" +
  "\x1b[33m891a844\x1b[0m Room for the shell core's command groups\r\n" +
  "\x1b[33mf02ad13\x1b[0m Events report their delivery\r\n" +
  "\x1b[33md736876\x1b[0m Shell manifest record, the application entry\r\n" +
  PROMPT;
const SECOND_PANE =
  "\x1b[1;32muser@tovik\x1b[0m:\x1b[1;34m~\x1b[0m$ df -h /\r\n" +
  "Filesystem      Size  Used Avail Use% Mounted on\r\n" +
  "/dev/nvme0n1p2  468G  201G  244G  46% /\r\n" +
  "\x1b[1;32muser@tovik\x1b[0m:\x1b[1;34m~\x1b[0m$ ";

async function dressedPage(lang, theme) {
  const session = await stack.open({
    bootLang: lang,
    storage: { theme },
    viewport: { width: 1180, height: 660 },
  });
  await session.output(1, FIRST_PANE, "Shell manifest record");
  await session.page.keyboard.press("Alt+Shift+KeyD");
  await session.waitForCalls("pty_spawn", 2);
  await session.output(2, SECOND_PANE, "nvme0n1p2");
  await session.page.keyboard.press("Control+Shift+KeyT");
  await session.waitForCalls("pty_spawn", 3);
  await session.output(3, "\x1b]0;htop\x07");
  await session.page.click("#tabs .tab >> nth=0");
  // Selecting a tab gives its last focused pane the keyboard in the next task; the first pane
  // takes it over only after that.
  await session.settle();
  await session.focusTerminal(0);
  await session.waitForPaneText("nvme0n1p2");
  return session;
}

async function shoot(page, name) {
  // Fonts load late; a picture taken before they arrive shows fallback glyphs.
  await page.evaluate(() => document.fonts.ready);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const file = path.join(artifactsDir, name);
  await page.screenshot({ path: file });
  assert.ok(fs.statSync(file).size > 10000, name);
}

describe("screenshots", () => {
  const rows = [
    { lang: "fa", theme: "light", firstTabOnRight: true },
    { lang: "en", theme: "dark", firstTabOnRight: false },
  ];
  for (const row of rows) {
    test(`the ${row.lang} layout (${row.theme} theme)`, async () => {
      const session = await dressedPage(row.lang, row.theme);
      const page = session.page;
      try {
        const tabs = await page.$$eval("#tabs .tab", (list) => list.map((el) => el.getBoundingClientRect().x));
        assert.equal(tabs[0] > tabs[1], row.firstTabOnRight);
        const settingsButton = await page.locator("#settingsBtn").boundingBox();
        assert.equal(settingsButton.x < 100, row.firstTabOnRight, "the gear sits at the strip's far end");
        await shoot(page, `page-${row.lang}.png`);

        await page.mouse.click(520, 330, { button: "right" });
        await shoot(page, `page-${row.lang}-menu.png`);
        await page.keyboard.press("Escape");

        await page.keyboard.press("Control+Shift+KeyF");
        await page.keyboard.type("tovik");
        await shoot(page, `page-${row.lang}-find.png`);
        await page.keyboard.press("Escape");

        await page.click("#settingsBtn");
        await shoot(page, `page-${row.lang}-settings.png`);
        await page.locator("#sheet .sbody").evaluate((el) => (el.scrollTop = el.scrollHeight));
        await shoot(page, `page-${row.lang}-settings-end.png`);
        assert.deepEqual(session.errors, []);
      } finally {
        await session.close();
      }
    });
  }

  test("the landing card of the web page", async () => {
    const session = await stack.open({ bridge: "none", viewport: { width: 1180, height: 660 } });
    try {
      await session.page.waitForLoadState("load");
      await shoot(session.page, "page-landing.png");
    } finally {
      await session.close();
    }
  });
});
