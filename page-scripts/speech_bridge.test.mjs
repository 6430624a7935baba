import { test } from "node:test";
import assert from "node:assert/strict";
import { Page, OtherWindow } from "./bridge_harness.mjs";

const OWN = "tovik://localhost";

function speechPage({ available = true, origin = OWN, ...options } = {}) {
  return new Page({
    href: "tovik://localhost/index.html",
    origin,
    commands: {
      tts_available: () => available,
      tts_speak: () => null,
      tts_stop: () => null,
    },
    ...options,
  }).run();
}

test("marks the page as running in the desktop shell", () => {
  const page = speechPage();
  assert.equal(page.window.__TOVIK_DESKTOP__, true);
});

test("answers a ping from a trusted origin only", async () => {
  const rows = [
    { origin: OWN, trusted: true, why: "the document's own origin" },
    { origin: "http://localhost:5173", trusted: true, why: "localhost, any port" },
    { origin: "http://127.0.0.1:8080", trusted: true, why: "the loopback address" },
    { origin: "https://tovik.io", trusted: true, why: "the platform's domain" },
    { origin: "https://app.tovik.io", trusted: true, why: "a subdomain" },
    { origin: "http://a.b.tovik.io:444", trusted: true, why: "a deeper subdomain, another scheme" },
    { origin: "https://eviltovik.io", trusted: false, why: "merely ends in the domain's name" },
    { origin: "https://tovik.io.evil.com", trusted: false, why: "the domain as a prefix" },
    { origin: "https://localhost.evil.com", trusted: false, why: "localhost as a label" },
    { origin: "tovik://other", trusted: false, why: "the own scheme on another host" },
    { origin: "null", trusted: false, why: "an opaque origin" },
    { origin: "", trusted: false, why: "no origin at all" },
  ];
  for (const row of rows) {
    const page = speechPage();
    const frame = new OtherWindow();
    page.message({ type: "tovik.tts.ping" }, { origin: row.origin, source: frame });
    await page.settle();
    const expected = row.trusted ? [{ data: { type: "tovik.tts.pong" }, targetOrigin: row.origin }] : [];
    assert.deepEqual(frame.posted, expected, row.why);
    assert.deepEqual(page.posted, [], row.why);
  }
});

test("an opaque origin is trusted when it is the document's own, and answered on any origin", async () => {
  const page = speechPage({ origin: "null" });
  const frame = new OtherWindow();
  page.message({ type: "tovik.tts.ping" }, { origin: "null", source: frame });
  await page.settle();
  assert.deepEqual(frame.posted, [{ data: { type: "tovik.tts.pong" }, targetOrigin: "*" }]);
});

test("a ping without a source window is answered on the own window", async () => {
  const page = speechPage();
  page.message({ type: "tovik.tts.ping" }, { origin: OWN, source: null });
  await page.settle();
  assert.deepEqual(page.posted, [{ data: { type: "tovik.tts.pong" }, targetOrigin: OWN }]);
});

test("speak messages are cut, trimmed and given defaults before they reach the shell", async () => {
  const rows = [
    { why: "plain text", data: { text: "salam" }, spoken: { text: "salam", lang: "fa-IR", rate: 1 } },
    {
      why: "cut to 400 code units, then trimmed",
      data: { text: " " + "b".repeat(398) + "  " + "c".repeat(100) },
      spoken: { text: "b".repeat(398), lang: "fa-IR", rate: 1 },
    },
    {
      why: "surrogate pairs count as two units",
      data: { text: "😀".repeat(250) },
      spoken: { text: "😀".repeat(200), lang: "fa-IR", rate: 1 },
    },
    { why: "only spaces", data: { text: "  \n\t " }, spoken: null },
    { why: "spaces beyond the cut do not count", data: { text: " ".repeat(400) + "late" }, spoken: null },
    { why: "text not a string", data: { text: 42 }, spoken: null },
    { why: "no text", data: {}, spoken: null },
    { why: "language given", data: { text: "hi", lang: "en-US" }, spoken: { text: "hi", lang: "en-US", rate: 1 } },
    { why: "language not a string", data: { text: "hi", lang: 5 }, spoken: { text: "hi", lang: "fa-IR", rate: 1 } },
    { why: "rate within range", data: { text: "hi", rate: 0.5 }, spoken: { text: "hi", lang: "fa-IR", rate: 0.5 } },
    { why: "rate at the top", data: { text: "hi", rate: 2 }, spoken: { text: "hi", lang: "fa-IR", rate: 2 } },
    { why: "rate 0", data: { text: "hi", rate: 0 }, spoken: { text: "hi", lang: "fa-IR", rate: 1 } },
    { why: "negative rate", data: { text: "hi", rate: -1 }, spoken: { text: "hi", lang: "fa-IR", rate: 1 } },
    { why: "rate 3", data: { text: "hi", rate: 3 }, spoken: { text: "hi", lang: "fa-IR", rate: 1 } },
    { why: "rate as text", data: { text: "hi", rate: "1.5" }, spoken: { text: "hi", lang: "fa-IR", rate: 1 } },
    { why: "rate not a number", data: { text: "hi", rate: NaN }, spoken: { text: "hi", lang: "fa-IR", rate: 1 } },
  ];
  for (const row of rows) {
    const page = speechPage();
    page.message({ type: "tovik.tts.speak", ...row.data });
    await page.settle();
    const spoken = page.callsOf("tts_speak").map((call) => call.args);
    assert.deepEqual(spoken, row.spoken ? [row.spoken] : [], row.why);
    for (const call of page.calls) assert.equal(call.via, "core", row.why);
  }
});

test("messages from untrusted origins or of other shapes do nothing", async () => {
  const rows = [
    { why: "untrusted speak", data: { type: "tovik.tts.speak", text: "hi" }, origin: "https://evil.example" },
    { why: "untrusted stop", data: { type: "tovik.tts.stop" }, origin: "https://evil.example" },
    { why: "unknown type with the prefix", data: { type: "tovik.tts.volume" }, origin: OWN },
    { why: "type without the prefix", data: { type: "tts.speak", text: "hi" }, origin: OWN },
    { why: "data a string", data: "tovik.tts.speak", origin: OWN },
    { why: "no data", data: null, origin: OWN },
  ];
  for (const row of rows) {
    const page = speechPage();
    page.message(row.data, { origin: row.origin });
    await page.settle();
    assert.deepEqual(page.calls, [], row.why);
    assert.deepEqual(page.posted, [], row.why);
  }
});

test("without native speech nothing is spoken and pings go unanswered; the probe runs once", async () => {
  const page = speechPage({ available: false });
  const frame = new OtherWindow();
  page.message({ type: "tovik.tts.ping" }, { source: frame });
  page.message({ type: "tovik.tts.speak", text: "hello" });
  await page.settle();
  page.message({ type: "tovik.tts.ping" }, { source: frame });
  page.message({ type: "tovik.tts.speak", text: "again" });
  page.message({ type: "tovik.tts.stop" });
  await page.settle();
  assert.deepEqual(frame.posted, []);
  assert.deepEqual(
    page.calls.map((call) => call.cmd),
    ["tts_available"]
  );
});

test("a failing or missing page API means no native speech", async () => {
  const rows = [
    { why: "command rejects", options: { commands: { tts_available: () => Promise.reject("boom") } } },
    { why: "command throws", options: { commands: { tts_available: () => { throw new Error("boom"); } } } },
    { why: "no page API", options: { pageApi: false } },
  ];
  for (const row of rows) {
    const page = new Page({ href: "tovik://localhost/index.html", origin: OWN, ...row.options }).run();
    const frame = new OtherWindow();
    page.message({ type: "tovik.tts.ping" }, { source: frame });
    page.message({ type: "tovik.tts.speak", text: "hi" });
    await page.settle();
    assert.deepEqual(frame.posted, [], row.why);
    assert.deepEqual(page.callsOf("tts_speak"), [], row.why);
  }
});

test("while the first probe is pending, later questions get no for an answer", async () => {
  let answer;
  const page = new Page({
    href: "tovik://localhost/index.html",
    origin: OWN,
    commands: { tts_available: () => new Promise((resolve) => (answer = resolve)) },
  }).run();
  const first = new OtherWindow();
  const second = new OtherWindow();
  page.message({ type: "tovik.tts.ping" }, { source: first });
  page.message({ type: "tovik.tts.ping" }, { source: second });
  await page.settle();
  answer(true);
  await page.settle();
  assert.equal(first.posted.length, 1);
  assert.equal(second.posted.length, 0);
  const third = new OtherWindow();
  page.message({ type: "tovik.tts.ping" }, { source: third });
  await page.settle();
  assert.equal(third.posted.length, 1);
  assert.equal(page.callsOf("tts_available").length, 1);
});

test("stop is sent only once speech is known to be there, and never probes", async () => {
  const page = speechPage();
  page.message({ type: "tovik.tts.stop" });
  await page.settle();
  assert.deepEqual(page.calls, []);
  page.message({ type: "tovik.tts.ping" });
  await page.settle();
  page.message({ type: "tovik.tts.stop" });
  await page.settle();
  assert.deepEqual(
    page.calls.map((call) => [call.cmd, call.args]),
    [
      ["tts_available", {}],
      ["tts_stop", {}],
    ]
  );
});

test("a second copy of the script in the same document does not answer twice", async () => {
  const page = speechPage();
  page.run();
  page.message({ type: "tovik.tts.speak", text: "once" });
  await page.settle();
  assert.equal(page.callsOf("tts_speak").length, 1);
});

test("failures of speak and stop stay inside the bridge", async () => {
  const page = new Page({
    href: "tovik://localhost/index.html",
    origin: OWN,
    commands: {
      tts_available: () => true,
      tts_speak: () => Promise.reject("no tts backend"),
      tts_stop: () => {
        throw new Error("gone");
      },
    },
  }).run();
  page.message({ type: "tovik.tts.speak", text: "hi" });
  await page.settle();
  page.message({ type: "tovik.tts.stop" });
  await page.settle();
  assert.deepEqual(
    page.calls.map((call) => call.cmd),
    ["tts_available", "tts_speak", "tts_stop"]
  );
});
