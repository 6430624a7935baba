import { test } from "node:test";
import assert from "node:assert/strict";
import { Page } from "./bridge_harness.mjs";

const READY = { tovik_app_ready: () => null };

// Runs whatever the page has scheduled, frames before timers, as a browser would.
function runScheduled(page) {
  page.runFrames();
  page.runTimers();
}

function readyCalls(page) {
  return page.callsOf("tovik_app_ready");
}

test("reports ready once the page has loaded and drawn", async () => {
  const page = new Page({ commands: READY }).run();
  runScheduled(page);
  assert.deepEqual(readyCalls(page), [], "not before the load event");

  page.fire("load");
  assert.deepEqual(readyCalls(page), []);
  page.runTimers();
  assert.deepEqual(readyCalls(page), [], "the delay starts at the next frame");
  page.runFrames();
  assert.deepEqual(page.timers.map((timer) => timer.delayMs), [120]);
  assert.deepEqual(readyCalls(page), []);
  page.runTimers();
  assert.deepEqual(readyCalls(page), [{ via: "internals", cmd: "tovik_app_ready", args: undefined }]);

  page.fire("load");
  runScheduled(page);
  runScheduled(page);
  assert.equal(readyCalls(page).length, 1, "one report per document");
});

test("a document that has already loaded is reported without waiting for a load event", () => {
  const page = new Page({ commands: READY, readyState: "complete" }).run();
  runScheduled(page);
  assert.equal(readyCalls(page).length, 1);
});

test("the splash meta decides whether the page reports by itself", () => {
  const meta = (attributes) => ({ tag: "meta", attributes });
  const rows = [
    { why: "manual splash", elements: [meta({ name: "tovik-splash", content: "manual" })], reports: false },
    {
      why: "manual among other metas",
      elements: [meta({ name: "viewport", content: "width=device-width" }), meta({ name: "tovik-splash", content: "manual" })],
      reports: false,
    },
    { why: "automatic splash", elements: [meta({ name: "tovik-splash", content: "auto" })], reports: true },
    { why: "content is case-sensitive", elements: [meta({ name: "tovik-splash", content: "Manual" })], reports: true },
    { why: "another meta saying manual", elements: [meta({ name: "splash", content: "manual" })], reports: true },
    { why: "no meta", elements: [], reports: true },
  ];
  for (const row of rows) {
    const page = new Page({ commands: READY, readyState: "complete", elements: row.elements }).run();
    runScheduled(page);
    assert.equal(readyCalls(page).length, row.reports ? 1 : 0, row.why);
  }
});

test("only the top frame of a page with the internal bridge reports", () => {
  const rows = [
    { why: "embedded frame", options: { topFrame: false } },
    { why: "no internal bridge", options: { internals: false } },
  ];
  for (const row of rows) {
    const page = new Page({ commands: READY, readyState: "complete", ...row.options }).run();
    runScheduled(page);
    assert.deepEqual(page.calls, [], row.why);
    assert.deepEqual(page.frames, [], row.why);
  }
});

test("a refused report is ignored", async () => {
  // Not the application's own page: the shell refuses, and the page must not see an error.
  const page = new Page({ readyState: "complete" }).run();
  runScheduled(page);
  await page.settle();
  assert.equal(readyCalls(page).length, 1);
});
