import { test } from "node:test";
import assert from "node:assert/strict";
import { Page, OtherWindow, response, bytes } from "./bridge_harness.mjs";

const STORE = "https://app.tovik.io/app/dolmek-desktop";
const STORE_ORIGIN = "https://app.tovik.io";
const KEY = "tovik-notes";
const MIB2 = 2097152;

function shellCommands(overrides = {}) {
  return {
    tovik_dolmek_begin: () => "/tmp/slot/file",
    tovik_dolmek_chunk: () => 1,
    tovik_dolmek_install: () => ({ exit: 0, path: "C:/Apps/Notes" }),
    tovik_dolmek_cancel: () => null,
    tovik_dolmek_installed: () => [],
    tovik_dolmek_launch: () => null,
    ...overrides,
  };
}

function storePage({ commands, fetch, href = STORE, ...options } = {}) {
  return new Page({ href, commands: shellCommands(commands), fetch, ...options }).run();
}

function install(page, fields) {
  page.message({ tovikDolmek: 1, op: "install", key: KEY, ...fields });
}

function finished(page) {
  return page
    .replies()
    .some((post) => post.data.op === "state" && ["installed", "failed", "cancelled"].includes(post.data.state));
}

// The replies without the marker, and without hello, in order.
function replyData(page) {
  return page
    .replies()
    .map((post) => {
      const { tovikDolmekReply, ...rest } = post.data;
      return rest;
    })
    .filter((data) => data.op !== "hello");
}

function states(page) {
  return replyData(page)
    .filter((data) => data.op === "state")
    .map((data) => data.state);
}

function lastState(page) {
  const all = replyData(page).filter((data) => data.op === "state");
  return all[all.length - 1];
}

function chunkBytes(page) {
  return page.callsOf("tovik_dolmek_chunk").map((call) => Buffer.from(call.args.data, "base64"));
}

test("says hello when it is set up, and to a hello", async () => {
  const page = storePage();
  page.message({ tovikDolmek: 1, op: "hello" });
  assert.deepEqual(page.posted, [
    { data: { tovikDolmekReply: 1, op: "hello", ok: true }, targetOrigin: STORE_ORIGIN },
    { data: { tovikDolmekReply: 1, op: "hello", ok: true }, targetOrigin: STORE_ORIGIN },
  ]);
});

test("acts only on the app-store page and only with a shell to talk to", () => {
  const rows = [
    { why: "the store page", options: { href: STORE }, active: true },
    { why: "below the store page", options: { href: STORE + "/apps?x=1" }, active: true },
    { why: "a page whose name only starts like it", options: { href: STORE + "x" }, active: false },
    { why: "another panel", options: { href: "https://app.tovik.io/app/terminal" }, active: false },
    { why: "only the internal bridge", options: { pageApi: false }, active: true },
    { why: "only the page API", options: { internals: false }, active: true },
    { why: "no shell at all", options: { pageApi: false, internals: false }, active: false },
  ];
  for (const row of rows) {
    const page = storePage(row.options);
    assert.equal(page.replies().length, row.active ? 1 : 0, row.why);
  }
});

test("ignores messages that are not the page's own requests", () => {
  const rows = [
    { why: "from another window", data: { tovikDolmek: 1, op: "hello" }, source: new OtherWindow() },
    { why: "marker as text", data: { tovikDolmek: "1", op: "hello" } },
    { why: "another marker value", data: { tovikDolmek: 2, op: "hello" } },
    { why: "no data", data: null },
    { why: "a reply of ours", data: { tovikDolmekReply: 1, op: "hello" } },
  ];
  for (const row of rows) {
    const page = storePage();
    page.message(row.data, { source: row.source });
    assert.equal(page.replies().length, 1, row.why);
    assert.deepEqual(page.calls, [], row.why);
  }
});

test("lists installed apps and launches them, reporting failures in the reply", async () => {
  const apps = [{ id: "notes", name: "Notes", path: "C:/Apps/Notes/notes.exe" }];
  const rows = [
    {
      why: "installed",
      commands: { tovik_dolmek_installed: () => apps },
      request: { op: "installed", id: 7 },
      reply: { op: "installed", id: 7, apps },
    },
    {
      why: "installed fails",
      commands: { tovik_dolmek_installed: () => Promise.reject("registry unavailable") },
      request: { op: "installed", id: "a" },
      reply: { op: "installed", id: "a", apps: [] },
    },
    {
      why: "launch",
      request: { op: "launch", id: 3, path: "C:/Apps/Notes/notes.exe" },
      reply: { op: "launched", id: 3 },
    },
    {
      why: "launch fails",
      commands: { tovik_dolmek_launch: () => Promise.reject("not an installed app") },
      request: { op: "launch", id: 4, path: "C:/x.exe" },
      reply: { op: "launched", id: 4, error: "not an installed app" },
    },
  ];
  for (const row of rows) {
    const page = storePage({ commands: row.commands });
    page.message({ tovikDolmek: 1, ...row.request });
    await page.settle(() => replyData(page).length > 0);
    assert.deepEqual(replyData(page), [row.reply], row.why);
  }
  const launching = storePage();
  launching.message({ tovikDolmek: 1, op: "launch", id: 1, path: "C:/a.exe" });
  assert.deepEqual(launching.callsOf("tovik_dolmek_launch")[0].args, { path: "C:/a.exe" });
});

test("an install runs from begin to installed", async () => {
  const body = bytes(30);
  const page = storePage({
    fetch: response({
      headers: { "Content-Length": 30 },
      chunks: [body.subarray(0, 10), body.subarray(10, 20), body.subarray(20)],
      // Each read takes 200 ms of the page's clock, so the third one is due a progress reply.
      beforeRead: () => {
        page.clock.now += 200;
      },
    }),
  });
  install(page, { url: "https://dl.tovik.io/files/Tovik%20Notes.exe?sig=a/b", size: 30, kind: "nsis" });
  await page.settle(() => finished(page));

  assert.deepEqual(replyData(page), [
    { op: "state", key: KEY, state: "downloading" },
    { op: "progress", key: KEY, received: 30, total: 30, rate: 50 },
    { op: "progress", key: KEY, received: 30, total: 30, rate: 0 },
    { op: "state", key: KEY, state: "verifying" },
    { op: "state", key: KEY, state: "installing" },
    { op: "state", key: KEY, state: "installed", path: "C:/Apps/Notes" },
  ]);
  for (const post of page.replies()) assert.equal(post.targetOrigin, STORE_ORIGIN);
  assert.deepEqual(
    page.calls.map((call) => [call.cmd, call.cmd === "tovik_dolmek_chunk" ? "…" : call.args]),
    [
      ["tovik_dolmek_begin", { filename: "Tovik Notes.exe", total: 30 }],
      ["tovik_dolmek_chunk", "…"],
      ["tovik_dolmek_install", { kind: "nsis" }],
    ]
  );
  assert.deepEqual(Buffer.concat(chunkBytes(page)), Buffer.from(body));
  assert.equal(page.fetches[0].address, "https://dl.tovik.io/files/Tovik%20Notes.exe?sig=a/b");
  assert.equal(page.fetches[0].init.credentials, "include");
  assert.ok(page.fetches[0].init.signal, "the fetch can be aborted");
});

test("a download of several flushes sends each flush as one base64 text", async () => {
  // Reads of an odd size, so that neither the flushes nor the 32768-byte slices are multiples of
  // three: base64 made slice by slice would carry padding in the middle of a flush.
  const read = 300001;
  const body = bytes(read * 17, 7);
  const chunks = [];
  for (let at = 0; at < body.length; at += read) chunks.push(body.subarray(at, at + read));
  const page = storePage({ fetch: response({ chunks }) });
  install(page, { url: "https://dl.tovik.io/files/big.msi" });
  await page.settle(() => finished(page));

  assert.deepEqual(lastState(page), { op: "state", key: KEY, state: "installed", path: "C:/Apps/Notes" });
  const texts = page.callsOf("tovik_dolmek_chunk").map((call) => call.args.data);
  assert.equal(texts.length, 3);
  for (const text of texts) {
    assert.match(text, /^[A-Za-z0-9+/]*={0,2}$/);
    assert.equal(text.length % 4, 0);
  }
  const decoded = chunkBytes(page);
  assert.deepEqual(
    decoded.map((part) => part.length),
    [read * 7, read * 7, read * 3]
  );
  assert.ok(decoded[0].length >= MIB2);
  assert.ok(Buffer.concat(decoded).equals(Buffer.from(body)), "the flushes decode to the download");
  // Neither a length header nor a catalogue size: the total is unknown, then what was received.
  assert.deepEqual(page.callsOf("tovik_dolmek_begin")[0].args, { filename: "big.msi", total: null });
  const progress = replyData(page).filter((data) => data.op === "progress");
  assert.deepEqual(progress, [{ op: "progress", key: KEY, received: body.length, total: body.length, rate: 0 }]);
  assert.deepEqual(page.callsOf("tovik_dolmek_install")[0].args, { kind: null });
});

test("the next read waits for the previous chunk to be taken", async () => {
  const read = MIB2;
  const body = bytes(read * 3, 3);
  const chunks = [body.subarray(0, read), body.subarray(read, 2 * read), body.subarray(2 * read)];
  let readsStarted = 0;
  const taken = [];
  const page = storePage({
    commands: {
      tovik_dolmek_chunk: ({ data }) => {
        taken.push(readsStarted);
        return new Promise((resolve) => setImmediate(() => resolve(Buffer.from(data, "base64").length)));
      },
    },
    fetch: response({
      chunks,
      beforeRead: () => {
        readsStarted++;
      },
    }),
  });
  install(page, { url: "https://dl.tovik.io/a.exe" });
  await page.settle(() => finished(page));
  // Chunk k is sent after read k and before read k+1 starts.
  assert.deepEqual(taken, [1, 2, 3]);
  assert.ok(Buffer.concat(chunkBytes(page)).equals(Buffer.from(body)));
});

test("install failures end in a failed state with their reason, and cancel the native download", async () => {
  const small = (extra = {}) => response({ headers: { "Content-Length": 30 }, chunks: [bytes(30)], ...extra });
  const rows = [
    { why: "plain http", url: "http://dl.tovik.io/a.exe", reason: "not a Tovik address", fetched: false },
    { why: "host ends in the name", url: "https://dl.eviltovik.io/a.exe", reason: "not a Tovik address", fetched: false },
    { why: "domain as a prefix", url: "https://tovik.io.evil.com/a.exe", reason: "not a Tovik address", fetched: false },
    { why: "a port after the domain", url: "https://dl.tovik.io:8443/a.exe", reason: "not a Tovik address", fetched: false },
    { why: "address not a string", url: 5, reason: "not a Tovik address", fetched: false },
    { why: "HTTP error", url: "https://dl.tovik.io/a.exe", fetch: small({ status: 404 }), reason: "download 404" },
    {
      why: "network failure",
      url: "https://dl.tovik.io/a.exe",
      fetch: () => Promise.reject(new TypeError("Load failed")),
      reason: "Load failed",
    },
    {
      why: "size differs by 4097",
      url: "https://dl.tovik.io/a.exe",
      size: 30 + 4097,
      fetch: small(),
      reason: "size differs from the catalogue",
    },
    {
      why: "begin refused",
      url: "https://dl.tovik.io/a.bat",
      fetch: small(),
      commands: { tovik_dolmek_begin: () => Promise.reject("bad installer name") },
      reason: "bad installer name",
    },
    {
      why: "chunk refused",
      url: "https://dl.tovik.io/a.exe",
      fetch: small(),
      commands: { tovik_dolmek_chunk: () => Promise.reject("bad base64") },
      reason: "bad base64",
    },
    {
      why: "install refused",
      url: "https://dl.tovik.io/a.exe",
      fetch: small(),
      commands: { tovik_dolmek_install: () => Promise.reject("unsupported installer kind") },
      reason: "unsupported installer kind",
    },
    {
      why: "installer exit 1",
      url: "https://dl.tovik.io/a.exe",
      fetch: small(),
      commands: { tovik_dolmek_install: () => ({ exit: 1 }) },
      reason: "installer exit 1",
      cancelled: false,
    },
    {
      why: "no install result",
      url: "https://dl.tovik.io/a.exe",
      fetch: small(),
      commands: { tovik_dolmek_install: () => null },
      reason: "installer exit ?",
      cancelled: false,
    },
  ];
  for (const row of rows) {
    const page = storePage({ commands: row.commands, fetch: row.fetch });
    install(page, { url: row.url, size: row.size });
    await page.settle(() => finished(page));
    assert.deepEqual(lastState(page), { op: "state", key: KEY, state: "failed", reason: row.reason }, row.why);
    assert.equal(page.fetches.length, row.fetched === false ? 0 : 1, row.why);
    // A refused address never reaches the shell; after a failed download the slot is cleared.
    const cancels = row.fetched === false || row.cancelled === false ? 0 : 1;
    assert.equal(page.callsOf("tovik_dolmek_cancel").length, cancels, row.why);
  }
});

test("addresses on the platform's domain are taken, relative ones resolved against the page", async () => {
  const rows = [
    { why: "subdomain", url: "https://dl.tovik.io/a.exe", fetched: "https://dl.tovik.io/a.exe" },
    { why: "the domain itself", url: "https://tovik.io/a.exe", fetched: "https://tovik.io/a.exe" },
    { why: "upper case", url: "HTTPS://DL.Tovik.IO/a.exe", fetched: "https://dl.tovik.io/a.exe" },
    { why: "relative", url: "/files/a.exe", fetched: "https://app.tovik.io/files/a.exe" },
    { why: "size off by exactly 4096", url: "https://dl.tovik.io/a.exe", size: 30 + 4096, fetched: "https://dl.tovik.io/a.exe" },
  ];
  for (const row of rows) {
    const page = storePage({ fetch: response({ chunks: [bytes(30)] }) });
    install(page, { url: row.url, size: row.size });
    await page.settle(() => finished(page));
    assert.equal(lastState(page).state, "installed", row.why);
    assert.equal(page.fetches[0].address, row.fetched, row.why);
  }
});

test("the file name is the address's last segment, decoded, or the key with .exe", async () => {
  const rows = [
    { url: "https://dl.tovik.io/files/Setup%20Tool.exe", name: "Setup Tool.exe" },
    { url: "https://dl.tovik.io/files/setup.msi?token=a/b.exe", name: "setup.msi" },
    { url: "https://dl.tovik.io/files/", name: KEY + ".exe" },
    { url: "https://dl.tovik.io/files/?name=x", name: KEY + ".exe" },
    { url: "https://dl.tovik.io/%D9%86%D8%B5%D8%A8.exe", name: "نصب.exe" },
  ];
  for (const row of rows) {
    const page = storePage({ fetch: response({ chunks: [bytes(4)] }) });
    install(page, { url: row.url });
    await page.settle(() => finished(page));
    assert.equal(page.callsOf("tovik_dolmek_begin")[0].args.filename, row.name, row.url);
  }
});

test("a name with a malformed percent escape ends its job with a failed reply", async () => {
  const page = storePage({ fetch: response({ chunks: [bytes(4)] }) });
  const expected = page.evaluate('try { decodeURIComponent("%E0%A4%A"); "" } catch (e) { e.message }');
  assert.notEqual(expected, "");
  install(page, { url: "https://dl.tovik.io/files/Setup%E0%A4%A.exe" });
  await page.settle(() => finished(page));
  assert.deepEqual(replyData(page), [{ op: "state", key: KEY, state: "failed", reason: expected }]);
  assert.deepEqual(page.fetches, []);
  assert.deepEqual(page.calls, [], "nothing reached the shell, so there is nothing to cancel");

  // The key is free again: a later install of it runs normally, and a stale cancel is harmless.
  page.message({ tovikDolmek: 1, op: "cancel", key: KEY });
  install(page, { url: "https://dl.tovik.io/files/Setup.exe" });
  const ended = () => ["installed", "failed", "cancelled"].includes(states(page).at(-1));
  await page.settle(() => states(page).length > 1 && ended());
  assert.deepEqual(states(page), ["failed", "downloading", "verifying", "installing", "installed"]);
});

test("a cancel while downloading ends the install as cancelled", async () => {
  const rows = [
    { why: "the fetch stops on the abort", honourAbort: true, reason: "This operation was aborted" },
    { why: "the body keeps coming", honourAbort: false, reason: "cancelled" },
  ];
  for (const row of rows) {
    const body = bytes(40);
    let page;
    page = storePage({
      fetch: response({
        chunks: [body.subarray(0, 10), body.subarray(10, 20), body.subarray(20, 30), body.subarray(30)],
        honourAbort: row.honourAbort,
        beforeRead: (index) => {
          if (index === 2) page.message({ tovikDolmek: 1, op: "cancel", key: KEY });
        },
      }),
    });
    install(page, { url: "https://dl.tovik.io/a.exe" });
    await page.settle(() => finished(page));
    assert.deepEqual(lastState(page), { op: "state", key: KEY, state: "cancelled", reason: row.reason }, row.why);
    assert.deepEqual(states(page), ["downloading", "cancelled"], row.why);
    assert.equal(page.callsOf("tovik_dolmek_cancel").length, 1, row.why);
    assert.equal(page.callsOf("tovik_dolmek_install").length, 0, row.why);
    assert.equal(page.fetches[0].init.signal.aborted, true, row.why);
  }
});

test("a cancel after the whole body was read does not stop the install", async () => {
  let page;
  page = storePage({
    commands: {
      tovik_dolmek_install: () => {
        page.message({ tovikDolmek: 1, op: "cancel", key: KEY });
        return { exit: 0 };
      },
    },
    fetch: response({ chunks: [bytes(10)] }),
  });
  install(page, { url: "https://dl.tovik.io/a.exe" });
  await page.settle(() => finished(page));
  assert.deepEqual(lastState(page), { op: "state", key: KEY, state: "installed", path: "" });
  assert.equal(page.callsOf("tovik_dolmek_cancel").length, 0);
});

test("a cancel for another key leaves the install running", async () => {
  let page;
  page = storePage({
    fetch: response({
      chunks: [bytes(10), bytes(10, 2)],
      beforeRead: (index) => {
        if (index === 1) page.message({ tovikDolmek: 1, op: "cancel", key: "other" });
      },
    }),
  });
  install(page, { url: "https://dl.tovik.io/a.exe" });
  await page.settle(() => finished(page));
  assert.equal(lastState(page).state, "installed");
});

test("without the page API the commands go through the internal bridge", async () => {
  const page = storePage({ pageApi: false, fetch: response({ chunks: [bytes(10)] }) });
  install(page, { url: "https://dl.tovik.io/a.exe" });
  await page.settle(() => finished(page));
  assert.equal(lastState(page).state, "installed");
  assert.deepEqual(
    [...new Set(page.calls.map((call) => call.via))],
    ["internals"]
  );
});
