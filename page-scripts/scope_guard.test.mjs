import { test } from "node:test";
import assert from "node:assert/strict";
import { Page, MemoryStorage } from "./bridge_harness.mjs";

const HOST = "https://app.tovik.io";
const START = HOST + "/app/terminal?standalone=1";
const BOUNCE_KEY = "tovik.scope.bounce";

test("scopeTarget decides where a document goes back to", () => {
  const scopeTarget = new Page().run().window.__tkScopeTarget;
  const rows = [
    { why: "launcher root", here: HOST + "/", back: true },
    { why: "launcher home", here: HOST + "/home", back: true },
    { why: "launcher index.html", here: HOST + "/index.html", back: true },
    { why: "launcher index.htm", here: HOST + "/index.htm", back: true },
    { why: "a fragment does not matter", here: HOST + "/#top", back: true },
    { why: "home with a slash is no entry", here: HOST + "/home/", back: false },
    { why: "entry paths are case-sensitive", here: HOST + "/HOME", back: false },
    { why: "the own panel", here: HOST + "/app/terminal", back: false },
    { why: "inside the own panel", here: HOST + "/app/terminal/settings", back: false },
    { why: "a longer panel name is another panel", here: HOST + "/app/terminalx", back: false },
    { why: "sign-in hand-off", here: HOST + "/?next=/app/x", back: false },
    { why: "ticket hand-off", here: HOST + "/home?ticket=abc", back: false },
    { why: "empty keep key still keeps", here: HOST + "/?login", back: false },
    { why: "other query keys do not keep", here: HOST + "/?utm=1", back: true },
    { why: "another host", here: "https://globe.tovik.io/", back: false },
    { why: "another scheme", here: "http://app.tovik.io/", back: false },
    { why: "another port", here: "https://app.tovik.io:8443/", back: false },
    { why: "the application's own page", here: "tovik://localhost/index.html", back: false },
    { why: "reached from the launcher", here: HOST + "/app/other", referrer: HOST + "/index.html", back: true },
    { why: "reached from the launcher root", here: HOST + "/app/other", referrer: HOST + "/", back: true },
    { why: "reached from another panel", here: HOST + "/app/other", referrer: HOST + "/app/other/list", back: false },
    { why: "reached from another host's root", here: HOST + "/app/other", referrer: "https://globe.tovik.io/", back: false },
    { why: "referrer that does not parse", here: HOST + "/app/other", referrer: "not a url", back: false },
    { why: "no referrer", here: HOST + "/app/other", referrer: "", back: false },
    { why: "here does not parse", here: "/relative", back: false },
  ];
  for (const row of rows)
    assert.equal(scopeTarget(START, row.here, row.referrer || ""), row.back ? START : "", row.why);

  const starts = [
    { why: "the browser panel opens anything", start: HOST + "/app/browser", here: HOST + "/" },
    { why: "a start that is no panel page", start: HOST + "/", here: HOST + "/home" },
    { why: "no panel name", start: HOST + "/app/", here: HOST + "/" },
    { why: "a panel name must not start with a slash", start: HOST + "/app//x", here: HOST + "/" },
    { why: "a start that does not parse", start: "nonsense", here: HOST + "/" },
    { why: "opaque origins are never the same", start: "foo://x/app/terminal", here: "foo://x/" },
  ];
  for (const row of starts) assert.equal(scopeTarget(row.start, row.here, ""), "", row.why);
  // The start comes back as the parser writes it.
  assert.equal(scopeTarget("HTTPS://App.Tovik.io/app/terminal", HOST + "/", ""), HOST + "/app/terminal");
});

function launcherPage(options = {}) {
  return new Page({ href: HOST + "/", panelUrl: START, ...options }).run();
}

test("a stray top frame goes back and the bounce is counted", () => {
  const storage = new MemoryStorage();
  const page = launcherPage({ storage, clock: { now: 5000000 } });
  assert.deepEqual(page.replaced, [START]);
  assert.deepEqual(JSON.parse(storage.getItem(BOUNCE_KEY)), { n: 1, t: 5000000 });
});

test("three bounces within 15 seconds are followed, the fourth is not, and the count ages out", () => {
  const storage = new MemoryStorage();
  const base = 1700000000000;
  const rows = [
    { at: 0, back: true, n: 1 },
    { at: 1000, back: true, n: 2 },
    { at: 2000, back: true, n: 3 },
    { at: 3000, back: false, n: 3 },
    { at: 2000 + 14999, back: false, n: 3 },
    { at: 2000 + 15000, back: true, n: 1 },
  ];
  for (const row of rows) {
    const page = launcherPage({ storage, clock: { now: base + row.at } });
    assert.deepEqual(page.replaced, row.back ? [START] : [], "at " + row.at);
    assert.equal(JSON.parse(storage.getItem(BOUNCE_KEY)).n, row.n, "at " + row.at);
  }
});

test("a stored count that is not a number counts as none", () => {
  const now = 1700000000000;
  const rows = [
    { why: "n as text", stored: { n: "3", t: now } },
    { why: "t as text", stored: { n: 3, t: String(now) } },
    { why: "t missing", stored: { n: 3 } },
    { why: "stored null", stored: null },
  ];
  for (const row of rows) {
    const storage = new MemoryStorage({ [BOUNCE_KEY]: JSON.stringify(row.stored) });
    const page = launcherPage({ storage, clock: { now } });
    assert.deepEqual(page.replaced, [START], row.why);
    assert.deepEqual(JSON.parse(storage.getItem(BOUNCE_KEY)), { n: 1, t: now }, row.why);
  }
  const fractional = new MemoryStorage({ [BOUNCE_KEY]: JSON.stringify({ n: 2.9, t: now }) });
  launcherPage({ storage: fractional, clock: { now } });
  assert.equal(JSON.parse(fractional.getItem(BOUNCE_KEY)).n, 3);
});

class FailingWrites extends MemoryStorage {
  setItem() {
    throw new Error("QuotaExceededError");
  }
}

test("without usable session storage the count travels in the address", () => {
  const rows = [
    { why: "first bounce", here: HOST + "/", to: START + "&tkb=1" },
    { why: "second bounce", here: HOST + "/?tkb=1", to: START + "&tkb=2" },
    { why: "after another key", here: HOST + "/?x=1&tkb=1", to: START + "&tkb=2" },
    { why: "third is refused", here: HOST + "/?tkb=2", to: null },
    { why: "any higher count is refused", here: HOST + "/home?tkb=7", to: null },
    { why: "a tkb in the fragment does not count", here: HOST + "/#tkb=5", to: START + "&tkb=1" },
  ];
  const storages = [
    { why: "storage that throws when touched", storage: () => "broken" },
    { why: "storage that refuses writes", storage: () => new FailingWrites() },
    { why: "stored value that is no JSON", storage: () => new MemoryStorage({ [BOUNCE_KEY]: "{" }) },
  ];
  for (const kind of storages)
    for (const row of rows) {
      const page = launcherPage({ href: row.here, storage: kind.storage() });
      assert.deepEqual(page.replaced, row.to ? [row.to] : [], kind.why + ": " + row.why);
    }

  // A count already in the start address is replaced, not added to.
  const page = new Page({ href: HOST + "/?tkb=1", panelUrl: HOST + "/app/terminal?tkb=9", storage: "broken" }).run();
  assert.deepEqual(page.replaced, [HOST + "/app/terminal?tkb=2"]);
});

test("the guard leaves alone frames, pages without a panel address, and a second run", () => {
  const rows = [
    { why: "an embedded frame", options: { topFrame: false } },
    { why: "no panel address", options: { panelUrl: undefined } },
    { why: "empty panel address", options: { panelUrl: "" } },
    { why: "panel address not a string", options: { panelUrl: 5 } },
    { why: "the own panel page", options: { href: START } },
  ];
  for (const row of rows) {
    const storage = new MemoryStorage();
    const page = new Page({ href: HOST + "/", panelUrl: START, storage, ...row.options }).run();
    assert.deepEqual(page.replaced, [], row.why);
    assert.equal(storage.getItem(BOUNCE_KEY), null, row.why);
  }
  const page = launcherPage();
  page.run();
  assert.deepEqual(page.replaced, [START]);
});

test("a failing navigation does not break the page", () => {
  const page = new Page({ href: HOST + "/", panelUrl: START });
  page.window.location.replace = () => {
    throw new Error("navigation refused");
  };
  assert.doesNotThrow(() => page.run());
  assert.equal(page.window.__TOVIK_DESKTOP__, true);
});
