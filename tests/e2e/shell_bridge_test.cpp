// The page bridge and admission end to end: real WebKitGTK pages under Xvfb calling the shell.
#include "common/build_settings.h"
#include "report_server.h"
#include "shell_harness.h"
#include "window_shell/bridge_scripts.h"
#include "window_shell/local_origin.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tovik::testing {
namespace {

using nlohmann::json;

// Loads pages into real shell windows and checks what passes between page script and native
// commands: answers, refusals, order, size limits, the invoke key and events. A typical test hands
// its pages to the harness, opens a window, runs the event loop until a page reports that it is
// done, and then compares the report with what the harness recorded. Pages that the shell refuses
// can't report that way and send an image request to a local HTTP server instead. The harness has
// to start before any window is created, and a failed start skips the test.
#define START_OR_SKIP(harness, pages)                                                              \
    if (!(harness).start(pages))                                                                   \
    GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb"

shell::WindowOptions window(std::string label, std::string url) {
    return test_window(std::move(label), std::move(url), {400, 300});
}

// Looks only at the latest report, so a page may send interim ones first, such as { ready: true },
// as long as the one with done comes last. A report without that field counts as not done.
bool has_done(const ShellHarness& harness) {
    return !harness.reports.empty() && harness.reports.back().value("done", false);
}

// The page's settle helper turns a promise into { ok: value } or { err: text }, so one report
// shows for each call both which way it went and with what.
TEST(ShellBridge, LocalPageGetsAnswersAndTheTextsOfRefusals) {
    ShellHarness harness;
    START_OR_SKIP(harness, (std::map<std::string, std::string, std::less<>>{{"/index.html", page(R"(
<script>
(async () => {
  const out = {};
  const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ err: e }));
  out.echo = await settle(T.invoke('fm_list', { a: 1, s: 'ü', nested: { b: [1, 2] } }));
  out.fail = await settle(T.invoke('fm_open', { text: 'no such file' }));
  out.kivo = await settle(T.invoke('kivo_set_options', {}));
  out.misspelt = await settle(T.invoke('fm_lists', {}));
  out.setSize = await settle(T.invoke('plugin:window|set_size', {}));
  out.innerSize = await settle(T.invoke('plugin:window|inner_size', {}));
  out.bytes = await settle(T.invoke('fm_list', new Uint8Array([1, 2, 3])));
  out.done = true;
  await report(out);
})();
</script>)")}}));
    ASSERT_TRUE(harness.shell().create_window(window("main", shell::local_url("index.html"))));
    ASSERT_TRUE(harness.run_until([&] { return has_done(harness); }));
    const json& out = harness.reports.back();
    EXPECT_EQ(out["echo"], json({{"ok", {{"a", 1}, {"s", "ü"}, {"nested", {{"b", {1, 2}}}}}}}));
    EXPECT_EQ(out["fail"], json({{"err", "no such file"}}));
    // "Not found" and "not allowed by ACL" come from different stages. This name passes admission
    // and then no command answers to it, while the misspelt fm_lists below is turned away at
    // admission.
    EXPECT_EQ(out["kivo"], json({{"err", "Command kivo_set_options not found"}}));
    EXPECT_EQ(out["misspelt"], json({{"err", "Command fm_lists not allowed by ACL"}}));
    EXPECT_EQ(out["setSize"], json({{"err", "Command plugin:window|set_size not allowed by ACL"}}));
    // Admitted but not implemented here, and the text names the command without its plugin prefix.
    EXPECT_EQ(out["innerSize"], json({{"err", "Command inner_size not found"}}));
    // A raw body reaches the command as bytes, which the echo answers with null.
    EXPECT_EQ(out["bytes"], json({{"ok", nullptr}}));
}

// Long calls are read off the event loop: calls of any length, sent without waiting, still reach
// the commands in the order the page sent them, and the answers come in that order too; a long
// one is taken whole.
TEST(ShellBridge, LongAndShortCallsKeepTheirOrder) {
    ShellHarness harness;
    START_OR_SKIP(harness, (std::map<std::string, std::string, std::less<>>{{"/index.html", page(R"(
<script>
(async () => {
  const long = (n) => 'x'.repeat(n);
  const sizes = [3 << 20, 10, 1 << 19, 5, 20, 2 << 20, 7, 300 << 10, 1];
  const answers = [];
  const calls = sizes.map((n, i) => T.invoke('fm_list', { i, text: long(n) }).then((v) => {
    answers.push([v.i, v.text.length]);
  }));
  await Promise.all(calls);
  // Pieces are cut between code units: never inside a surrogate pair, wherever the pairs fall.
  const mixed = ['a', ''].map((lead) => lead + '\u{1F600}'.repeat(700000) + '\u0628'.repeat(300000) + '\u{1F4E1}');
  const intact = [];
  for (const text of mixed) intact.push((await T.invoke('fm_list', { text })).text === text);
  await report({ done: true, answers, sizes, intact });
})();
</script>)")}}));
    ASSERT_TRUE(harness.shell().create_window(window("main", shell::local_url("index.html"))));
    ASSERT_TRUE(harness.run_until([&] { return has_done(harness); }));
    const json& out = harness.reports.back();
    // Equal sizes first, so that a missing answer fails here and the loop never indexes past the
    // end.
    ASSERT_EQ(out["answers"].size(), out["sizes"].size());
    for (std::size_t i = 0; i < out["answers"].size(); ++i) {
        // Pairs were pushed as the answers arrived, so the position is the order of arrival. Entry
        // 0 must be [0, 3145728] and entry 1 [1, 10]: the ten-character call may not overtake the
        // 3 MiB one sent before it.
        EXPECT_EQ(out["answers"][i][0], i);
        EXPECT_EQ(out["answers"][i][1], out["sizes"][i]);
    }
    // The two texts differ by one leading code unit, which puts the surrogate pairs at odd offsets
    // in one and at even offsets in the other. A cut at a fixed offset would split a pair in one
    // of them.
    EXPECT_EQ(out["intact"], json::array({true, true}));
    // Nine calls from the list of sizes and two with mixed text; a call delivered twice or in
    // parts would change the count.
    EXPECT_EQ(std::count(harness.commands.begin(), harness.commands.end(), "fm_list"), 11);
}

// A document that goes while its long call is still on its way in pieces leaves no trace: the
// next document's long call is answered whole.
TEST(ShellBridge, ALongCallCutOffByANavigationLeavesNothingBehind) {
    ShellHarness harness;
    START_OR_SKIP(harness, (std::map<std::string, std::string, std::less<>>{{"/index.html", page(R"(
<script>
// The first piece goes at once, the rest in later tasks: the navigation comes between.
T.invoke('fm_list', { text: 'x'.repeat(40 << 20) });
location.replace('next.html');
</script>)")},
                                                                            {"/next.html", page(R"(
<script>
(async () => {
  const text = 'y'.repeat(3 << 20);
  const answer = await T.invoke('fm_list', { text });
  await report({ done: true, whole: answer.text === text });
})();
</script>)")}}));
    ASSERT_TRUE(harness.shell().create_window(window("main", shell::local_url("index.html"))));
    ASSERT_TRUE(harness.run_until([&] { return has_done(harness); }));
    // The abandoned call carries 40 Mi of 'x', below the 64 MiB limit, so it is the navigation
    // that ends it and not its size. Pieces of it mixed into the next call would make the echoed
    // text differ from the 3 Mi of 'y'.
    EXPECT_EQ(harness.reports.back()["whole"], true);
}

// Calls that the reader once dropped or choked on: every one gets an answer, and a real download
// chunk of 3 MiB of raw bytes still fits.
TEST(ShellBridge, LoneSurrogatesDeepNestingAndOversizedCallsAreAnswered) {
    ShellHarness harness;
    // Gives the page the name of the event that carries requests, so its script can dispatch raw
    // text of its own making. T.invoke takes a value and could not send broken JSON.
    const std::string request_event = "<script>const REQUEST_EVENT = '" +
                                      std::string(shell::bridge_request_event) + "';</script>";
    START_OR_SKIP(harness, (std::map<std::string, std::string, std::less<>>{
                               {"/index.html", page(request_event + R"(
<script>
(async () => {
  const out = {};
  const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ err: e }));
  out.surrogate = await settle(T.invoke('fm_list', { data: 'a\uD800b' }));
  let deep = [];
  for (let i = 0; i < 1000; i++) deep = [deep];
  out.deep = await settle(T.invoke('fm_list', { deep }));
  // As a page script can send it, past what the engine itself reads.
  out.deeper = await new Promise((resolve) => {
    const ok = T.transformCallback((v) => resolve({ ok: v }), true);
    const err = T.transformCallback((e) => resolve({ err: e }), true);
    const levels = 100000;
    document.dispatchEvent(new CustomEvent(REQUEST_EVENT, { detail:
      '{"callback":' + ok + ',"error":' + err + ',"cmd":"fm_list","payload":{"a":' +
      '['.repeat(levels) + ']'.repeat(levels) + '}}' }));
  });
  out.notJson = await new Promise((resolve) => {
    const ok = T.transformCallback((v) => resolve({ ok: v }), true);
    const err = T.transformCallback((e) => resolve({ err: e }), true);
    document.dispatchEvent(new CustomEvent(REQUEST_EVENT, { detail:
      '{"callback":' + ok + ',"error":' + err + ',"cmd":"fm_list","payload":{' }));
  });
  out.huge = await settle(T.invoke('fm_list', { data: 'x'.repeat(100 * 1024 * 1024) }));
  // Under the limit as sent, six times over it once each lone surrogate is written as an escape.
  out.swells = await new Promise((resolve) => {
    const ok = T.transformCallback(() => resolve({ ok: 'taken' }), true);
    const err = T.transformCallback((e) => resolve({ err: e }), true);
    document.dispatchEvent(new CustomEvent(REQUEST_EVENT, { detail:
      '{"callback":' + ok + ',"error":' + err + ',"cmd":"fm_list","payload":{"data":"' +
      '\uD800'.repeat(12 * 1024 * 1024) + '"}}' }));
  });
  const chunk = new Uint8Array(3 * 1024 * 1024);
  for (let i = 0; i < chunk.length; i++) chunk[i] = (i * 7919) & 0xff;
  out.chunk = await settle(T.invoke('fm_list', chunk));
  out.after = await settle(T.invoke('fm_list', { still: 'answered' }));
  out.done = true;
  await report(out);
})();
</script>)")}}));
    ASSERT_TRUE(harness.shell().create_window(window("main", shell::local_url("index.html"))));
    ASSERT_TRUE(harness.run_until([&] { return has_done(harness); }));
    const json& out = harness.reports.back();
    // UTF-8 has no form for half a surrogate pair, so it comes back as U+FFFD and the call still
    // succeeds.
    EXPECT_EQ(out["surrogate"], json({{"ok", {{"data", "a\uFFFDb"}}}}));
    // A thousand nested arrays are still readable as JSON, so the refusal can name the limit of
    // 128 levels.
    EXPECT_EQ(out["deep"], json({{"err", "malformed call: nested more than 128 levels deep"}}));
    // At 100000 levels the test only asks for a refusal, whatever its wording: the settled value
    // has a single key, and that key must be err.
    EXPECT_EQ(out["deeper"].begin().key(), "err") << out["deeper"];
    EXPECT_EQ(out["notJson"], json({{"err", "malformed call: not JSON, or nested too deeply"}}));
    // 100 MiB of 'x' is 104857600 bytes, against a limit of 67108864.
    EXPECT_EQ(out["huge"], json({{"err", "malformed call: larger than 64 MiB"}}));
    EXPECT_EQ(out["swells"], json({{"err", "malformed call: larger than 64 MiB"}}));
    // The multiplier 7919 is odd, so the chunk runs through all 256 byte values, zero included.
    // The echo answers raw bytes with null, hence no content to compare.
    EXPECT_EQ(out["chunk"], json({{"ok", nullptr}}));
    // An ordinary call after all the refusals shows that none of them left the bridge stuck.
    EXPECT_EQ(out["after"], json({{"ok", {{"still", "answered"}}}}));
}

// The page registers callbacks and reports ready, and the test then posts five messages itself,
// past the page's own API. The fifth has the right key and uses one callback for both outcomes, so
// the final report comes whether it succeeds or fails.
TEST(ShellBridge, WrongKeysGetNoAnswerAndAreLoggedWithoutTheKey) {
    ShellHarness harness;
    START_OR_SKIP(harness, (std::map<std::string, std::string, std::less<>>{{"/index.html", page(R"(
<script>
window.answered = [];
const ids = [];
for (let i = 0; i < 4; i++)
  ids.push(T.transformCallback(() => answered.push('ok' + i), true),
           T.transformCallback((e) => answered.push('err' + i + ':' + e), true));
const after = T.transformCallback(() => report({ done: true, answered }), true);
document.documentElement.dataset.ids = JSON.stringify(ids.concat([after, after]));
report({ ready: true });
</script>)")}}));
    std::string key(harness.shell().invoke_key_for_tests());
    std::string one_off = key;
    // Changes exactly one character whatever the key holds: an 'a' becomes 'b' and anything else
    // becomes 'a'. The length stays the same, so a check of the length or the first few characters
    // would not notice.
    one_off[7] = one_off[7] == 'a' ? 'b' : 'a';
    harness.on_report = [&](const json& report) {
        // The final report passes through this hook as well; without the test for ready the
        // messages would be posted again.
        if (!report.value("ready", false))
            return;
        // Forged in the bridge's own world, the only place a page-independent post can come from.
        std::string script = R"(
const ids = JSON.parse(document.documentElement.dataset.ids);
const post = (m) => window.webkit.messageHandlers.tovikIpc.postMessage(JSON.stringify(m));
post({ cmd: 'fm_list', callback: ids[0], error: ids[1], payload: {}, key: 'WRONG' });
post({ cmd: 'fm_list', callback: ids[2], error: ids[3], payload: {}, key: '' });
post({ cmd: 'fm_list', callback: ids[4], error: ids[5], payload: {}, key: ONE_OFF });
post({ cmd: 'fm_list', callback: ids[6], error: ids[7], payload: {} });
post({ cmd: 'fm_list', callback: ids[8], error: ids[9], payload: {}, key: KEY });)";
        script = "const KEY = '" + key + "', ONE_OFF = '" + one_off + "';" + script;
        // The bridge world shares the document with the page but not its script variables, which
        // is why the page left its callback ids in a data attribute.
        harness.shell().engine().evaluate_script("main", script, shell::ScriptWorld::Bridge);
    };
    ASSERT_TRUE(harness.shell().create_window(window("main", shell::local_url("index.html"))));
    ASSERT_TRUE(harness.run_until([&] { return has_done(harness); }));
    // Only the call without a key is answered (it is malformed, not wrong); the three wrong keys
    // leave their promises pending.
    EXPECT_EQ(harness.reports.back()["answered"], json({"err3:malformed call: no invoke key"}));
    // Of the five posts only the one with the right key gets as far as the command.
    EXPECT_EQ(std::count(harness.commands.begin(), harness.commands.end(), "fm_list"), 1);
    int dropped = 0;
    for (const auto& line : harness.log_lines) {
        // A dropped call is logged, but neither the real key nor the attempted one may show up in
        // the line.
        EXPECT_EQ(line.find(key), std::string::npos) << line;
        EXPECT_EQ(line.find(one_off), std::string::npos) << line;
        EXPECT_EQ(line.find("WRONG"), std::string::npos) << line;
        dropped += line.find("wrong invoke key") != std::string::npos;
    }
    // One line for each of the three wrong keys; the message without a key is answered as
    // malformed and not counted here.
    EXPECT_EQ(dropped, 3);
}

TEST(ShellBridge, WindowsOutsideTheGrantedLabelsAreRefused) {
    ReportServer server;
    std::string beacon = "<script>function beacon(m) { new Image().src = '" + server.origin() +
                         "/report?m=' + encodeURIComponent(m); }</script>";
    ShellHarness harness;
    START_OR_SKIP(harness,
                  (std::map<std::string, std::string, std::less<>>{{"/index.html", page(beacon + R"(
<script>
T.invoke('tovik_app_ready', {}).then(() => beacon(window.label + ' admitted'),
                                     (e) => beacon(window.label + ' ' + e));
</script>)")}}));
    // "Main" differs from the working label "main" only in its capital, so labels must be compared
    // with case.
    for (const char* label : {"splash", "tovik-game", "Main"}) {
        auto options = window(label, shell::local_url("index.html"));
        // Set by the init script, ahead of the page's own, so that the beacon can say which window
        // it speaks for.
        options.init_script = std::string("window.label = '") + label + "';";
        ASSERT_TRUE(harness.shell().create_window(options));
    }
    ASSERT_TRUE(harness.run_until([&] { return server.reports().size() == 3; }));
    auto reports = server.reports();
    // The windows load in no fixed order. Sorting by byte value puts the capital M before the
    // small letters.
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "Main Command tovik_app_ready not allowed by ACL",
                           "splash Command tovik_app_ready not allowed by ACL",
                           "tovik-game Command tovik_app_ready not allowed by ACL",
                       }));
    // Refusal happens before the handler: not even the report command was recorded.
    EXPECT_TRUE(harness.commands.empty());
}

// The inner page comes from the HTTP server and so has another origin than the page around it. It
// notes what it can see, dispatches a request event in its own document, and hands its findings to
// the parent by postMessage, which may cross origins; the parent then reports for it.
TEST(ShellBridge, CrossOriginFrameCannotReachTheBridge) {
    ReportServer server(
        std::map<std::string, std::string>{{"/inner.html", R"(<!doctype html><script>
const r = { webkit: typeof window.webkit, internals: typeof window.__TOVIK_INTERNALS__,
            api: typeof window.__TOVIK__ };
try { r.parentInternals = typeof parent.__TOVIK_INTERNALS__; } catch (e) { r.parentInternals = 'blocked'; }
try { parent.document.title = 'x'; r.parentDocument = 'reached'; } catch (e) { r.parentDocument = 'blocked'; }
document.dispatchEvent(new CustomEvent('__tovik_ipc',
  { detail: JSON.stringify({ cmd: 'fm_list', callback: 1, error: 2, payload: {} }) }));
parent.postMessage(JSON.stringify(r), '*');
</script>)"}});
    ShellHarness harness;
    START_OR_SKIP(harness, (std::map<std::string, std::string, std::less<>>{
                               {"/index.html", page("<iframe src='" + server.origin() +
                                                    "/inner.html'></iframe><script>"
                                                    "addEventListener('message', (e) => report({ "
                                                    "done: true, frame: JSON.parse(e.data) }));"
                                                    "</script>")}}));
    ASSERT_TRUE(harness.shell().create_window(window("main", shell::local_url("index.html"))));
    ASSERT_TRUE(harness.run_until([&] { return has_done(harness); }));
    EXPECT_EQ(harness.reports.back()["frame"], json({{"webkit", "undefined"},
                                                     {"internals", "undefined"},
                                                     {"api", "undefined"},
                                                     {"parentInternals", "blocked"},
                                                     {"parentDocument", "blocked"}}));
    // The single entry is the parent's report. The fm_list that the frame dispatched must not
    // appear.
    EXPECT_EQ(harness.commands, std::vector<std::string>{"tovik_app_ready"});
}

// Gathers the text a page script can get at: the markup, string globals, the source of functions,
// the internals object and the script elements. The search for the key is then done on the native
// side, so the page never has to hold it.
TEST(ShellBridge, PageScriptsCannotReadTheKey) {
    ShellHarness harness;
    START_OR_SKIP(harness, (std::map<std::string, std::string, std::less<>>{{"/index.html", page(R"(
<script>
const texts = [document.documentElement.outerHTML];
for (const name of Object.getOwnPropertyNames(window)) {
  let value;
  try { value = window[name]; } catch (_) { continue; }
  if (typeof value === 'string') texts.push(value);
  if (typeof value === 'function') texts.push(Function.prototype.toString.call(value));
}
for (const fn of Object.values(window.__TOVIK_INTERNALS__)) texts.push(String(fn));
for (const s of document.scripts) texts.push(s.text);
report({ done: true, texts, webkit: typeof window.webkit });
</script>)")}}));
    ASSERT_TRUE(harness.shell().create_window(window("main", shell::local_url("index.html"))));
    ASSERT_TRUE(harness.run_until([&] { return has_done(harness); }));
    const json& out = harness.reports.back();
    EXPECT_EQ(out["webkit"], "undefined");
    std::string key(harness.shell().invoke_key_for_tests());
    // Guards the loop below, which would pass without checking anything if the page had collected
    // no texts.
    ASSERT_GT(out["texts"].size(), 10u);
    for (const auto& text : out["texts"])
        EXPECT_EQ(text.get<std::string>().find(key), std::string::npos);
}

// Registers one listener by the raw command and one through the API, has the test command emit
// once, removes both and emits again. The short timeouts give events time to arrive before the
// page looks.
TEST(ShellBridge, EventsReachListenersOfTheEventGroup) {
    ShellHarness harness;
    START_OR_SKIP(harness, (std::map<std::string, std::string, std::less<>>{{"/index.html", page(R"(
<script>
(async () => {
  const got = [];
  const handler = T.transformCallback((e) => got.push(e));
  const eventId = await T.invoke('plugin:event|listen',
                                 { event: 'test-event', target: { kind: 'Any' }, handler });
  const viaApi = [];
  const unlisten = await window.__TOVIK__.event.listen('test-event', (e) => viaApi.push(e.payload));
  await T.invoke('pty_write', { payload: { n: 1, text: 'سلام' } });
  await new Promise((r) => setTimeout(r, 50));
  await T.invoke('plugin:event|unlisten', { event: 'test-event', eventId });
  await unlisten();
  await T.invoke('pty_write', { payload: { n: 2 } });
  await new Promise((r) => setTimeout(r, 50));
  let badName;
  try { await T.invoke('plugin:event|listen', { event: 'a b', handler }); } catch (e) { badName = e; }
  report({ done: true, got, eventId, viaApi, badName });
})();
</script>)")}}));
    ASSERT_TRUE(harness.shell().create_window(window("main", shell::local_url("index.html"))));
    ASSERT_TRUE(harness.run_until([&] { return has_done(harness); }));
    const json& out = harness.reports.back();
    // Only the payload with n = 1: the second emit came after unlisten.
    ASSERT_EQ(out["got"].size(), 1u);
    // The event's id must be the one that listen returned, since that is what the page passes back
    // to unlisten.
    EXPECT_EQ(out["got"][0], json({{"event", "test-event"},
                                   {"id", out["eventId"]},
                                   {"payload", {{"n", 1}, {"text", "سلام"}}}}));
    // The API listener stores only e.payload, so the wrapper with name and id is absent here.
    EXPECT_EQ(out["viaApi"], json::array({{{"n", 1}, {"text", "سلام"}}}));
    EXPECT_TRUE(out["badName"].is_string());
    // Both emits report delivery: the first once its listeners ran, the second at once.
    EXPECT_EQ(harness.events_delivered, 2);
}

// Payloads of every shape in one turn: those that go as function arguments and those that go as
// script keep their order and their values, and a listener that throws stops nothing.
TEST(ShellBridge, EventsOfEveryShapeArriveInOrderAndIntact) {
    // Runs of the same kind go together; a listener throws in the middle of each kind of run.
    const json payloads = json::array({
        {{"id", 1}, {"data", "سلام \x1b[1;31mred\x1b[0m\r\n\t\x07"}},
        {{"id", 2}, {"flag", true}, {"boom", 1}},
        {{"id", 3}, {"data", std::string("a\0b", 3)}},
        {{"id", 4}, {"list", {1, 2}}, {"none", nullptr}},
        {{"id", 5}, {"boom", 1}},
        {{"id", 6}, {"nested", {{"x", -7}, {"y", 1.5}, {"big", 18446744073709551615ull}}}},
        "only text",
        42,
    });
    ShellHarness harness;
    // The payloads go into the script as dumped JSON, which is valid as a JavaScript literal, so
    // the page and the expectation below start from the same values.
    START_OR_SKIP(harness, (std::map<std::string, std::string, std::less<>>{{"/index.html", page(R"(
<script>
(async () => {
  const got = [];
  await window.__TOVIK__.event.listen('test-event', (e) => {
    got.push(e.payload);
    if (e.payload.boom) throw new Error('a listener that throws');
  });
  await T.invoke('pty_write', { payloads: )" + payloads.dump() + R"( });
  await new Promise((r) => setTimeout(r, 100));
  report({ done: true, got });
})();
</script>)")}}));
    ASSERT_TRUE(harness.shell().create_window(window("main", shell::local_url("index.html"))));
    ASSERT_TRUE(harness.run_until([&] { return has_done(harness); }));
    json expected = payloads;
    // Index 5 is the payload with id 6. The largest 64-bit integer has no exact double and becomes
    // 18446744073709551616, so the expected value is rounded in the same way.
    expected[5]["nested"]["big"] = 18446744073709551615.0; // a page's numbers are doubles
    // The listener stores a payload before it throws, so ids 2 and 5 belong in the list too, each
    // in its place.
    EXPECT_EQ(harness.reports.back()["got"], expected);
    EXPECT_EQ(harness.events_delivered, static_cast<int>(payloads.size()));
}

TEST(ShellBridge, RemotePagesAreAdmittedOnlyOnTheGrantedOrigins) {
    ReportServer server;
    ShellHarness harness;
    START_OR_SKIP(harness, (std::map<std::string, std::string, std::less<>>{}));
    // One body serves both windows: an admitted page reports through the command with done set,
    // and a refused one ends up in the catch and sends its address and the error to the HTTP
    // server.
    std::string body =
        page("<script>T.invoke('tovik_app_ready', { done: true, from: location.href })"
             ".catch((e) => { new Image().src = '" +
             server.origin() +
             "/report?m=' + encodeURIComponent(location.href + ' ' + e); });"
             "</script>");
    std::string panel = "https://" + std::string(settings::panel_host) + "/app/terminal";
    // This host begins with the full panel host name, so a comparison by prefix would let it in.
    std::string evil = "https://" + std::string(settings::panel_host) + ".evil.example/";
    ASSERT_TRUE(harness.shell().create_window(window("main", "about:blank")));
    ASSERT_TRUE(harness.shell().create_window(window("private-1", "about:blank")));
    ASSERT_TRUE(harness.shell().engine().load_html("main", body, panel));
    ASSERT_TRUE(harness.shell().engine().load_html("private-1", body, evil));
    // Waits for both outcomes, as either window may finish first.
    ASSERT_TRUE(harness.run_until([&] { return has_done(harness) && !server.reports().empty(); }));
    EXPECT_EQ(harness.reports.back()["from"], panel);
    EXPECT_EQ(server.reports(),
              std::vector<std::string>{evil + " Command tovik_app_ready not allowed by ACL"});
}

} // namespace
} // namespace tovik::testing

namespace tovik::testing {
namespace {

// The handler keeps the slow command's responders. The first "waiting" report triggers a reload
// and the second releases both answers, the stale one first.
TEST(ShellBridge, ALateAnswerForAnEarlierDocumentIsDropped) {
    // Every document starts its callback ids again, so the call of the reloaded page has the
    // same ids as the one still unanswered from before.
    const std::string index = page(R"(
<script>
(async () => {
  const pending = T.invoke('fm_list', {});
  await report({ waiting: true });
  await report({ answer: await pending });
})();
</script>)");
    ShellHarness harness;
    std::vector<shell::Responder> held; // the slow command's calls, unanswered
    std::vector<json> reports;
    auto handler = [&](shell::CommandRequest& request) {
        if (request.command == "fm_list") {
            // A copy of the responder can answer after the handler has returned; returning true
            // marks the command as taken.
            held.push_back(request.responder);
            return true;
        }
        if (request.command != "tovik_app_ready")
            return false;
        reports.push_back(std::get<json>(request.args));
        request.responder.resolve(nullptr);
        // The page sends fm_list before its report and calls keep their order, so the held count
        // already includes the current document's call: 1 before the reload, 2 after it.
        if (reports.back().contains("waiting") && held.size() == 1) {
            // Posted to the event loop, so the handler finishes with the current call before its
            // document is replaced.
            harness.shell().post([&] {
                EXPECT_TRUE(harness.shell().navigate("main", shell::local_url("index.html")));
            });
        } else if (reports.back().contains("waiting") && held.size() == 2) {
            // The old answer goes first on purpose. With equal ids it would settle the new page's
            // promise if it were delivered, and the last report would then carry this text.
            held[0].resolve("for the page before the reload");
            held[1].resolve("for this page");
        }
        return true;
    };
    if (!harness.start({{"/index.html", index}}, handler))
        GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb";
    ASSERT_TRUE(harness.shell().create_window(window("main", shell::local_url("index.html"))));
    // Two "waiting" reports, one from each document, and then the answer; the first document is
    // gone before it can send its own.
    ASSERT_TRUE(harness.run_until([&] { return reports.size() == 3; }));
    EXPECT_EQ(reports.back(), json({{"answer", "for this page"}}));
}

} // namespace
} // namespace tovik::testing
