// The terminal end to end: real WebKitGTK pages under Xvfb start a real shell in a real pty,
// type into it and get its output as events, and only the window that started it does.
#include "shell_harness.h"
#include "terminal_harness.h"
#include "window_shell/local_origin.h"

#include <gtest/gtest.h>

namespace tovik::testing {
namespace {

using nlohmann::json;

#define START_OR_SKIP(harness, pages)                                                              \
    if (!(harness).start(pages))                                                                   \
    GTEST_SKIP() << "no display (DISPLAY is unset): run these tests under Xvfb, as "               \
                    "scripts/test.sh does"

shell::WindowOptions window(std::string label, std::string page) {
    shell::WindowOptions options;
    options.label = std::move(label);
    options.url = shell::local_url(page);
    options.inner_size = {400, 300};
    return options;
}

// Starts /bin/sh, asks it for $TERM_PROGRAM, checks the answers of the other commands, ends it.
const char terminal_page[] = R"(
<script>
(async () => {
  const out = { data: '', exits: [], dataIds: [] };
  const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ err: e }));
  let sawAnswer, sawExit;
  const answered = new Promise((r) => (sawAnswer = r));
  const exited = new Promise((r) => (sawExit = r));
  await window.__TOVIK__.event.listen('pty-data', (e) => {
    out.data += e.payload.data;
    if (!out.dataIds.includes(e.payload.id)) out.dataIds.push(e.payload.id);
    if (/\nTovikTerminal\r?\n/.test(out.data)) sawAnswer();
  });
  await window.__TOVIK__.event.listen('pty-exit', (e) => { out.exits.push(e.payload); sawExit(); });
  out.spawned = await settle(T.invoke('pty_spawn', { shell: '/bin/sh', cols: 80, rows: 24 }));
  const id = out.spawned.ok.id;
  out.write = await settle(T.invoke('pty_write', { id, data: 'echo $TERM_PROGRAM\n' }));
  await answered;
  out.resize = await settle(T.invoke('pty_resize', { id, cols: 100, rows: 30 }));
  out.shells = await settle(T.invoke('pty_shells', {}));
  out.kill = await settle(T.invoke('pty_kill', { id }));
  await exited;
  out.writeAfterKill = await settle(T.invoke('pty_write', { id, data: 'x' }));
  out.killAgain = await settle(T.invoke('pty_kill', { id }));
  out.done = true;
  await report(out);
})();
</script>)";

// Listens for the terminal's events, and tells what it gets.
const char bystander_page[] = R"(
<script>
(async () => {
  await window.__TOVIK__.event.listen('pty-data', (e) => report({ got: 'pty-data', payload: e.payload }));
  await window.__TOVIK__.event.listen('pty-exit', (e) => report({ got: 'pty-exit', payload: e.payload }));
  await report({ listening: true });
})();
</script>)";

TEST(TerminalEndToEnd, APageRunsAShellAndOnlyItsWindowGetsTheOutput) {
    TerminalHarness harness;
    START_OR_SKIP(harness, (std::map<std::string, std::string, std::less<>>{
                               {"/index.html", page(terminal_page)},
                               {"/bystander.html", page(bystander_page)}}));
    const json marker = {{"data", "for every listener"}, {"id", 0}};
    enum class Step {
        WaitingForBystander,
        Running,
        WaitingForMarker
    } step = Step::WaitingForBystander;
    harness.on_report = [&](const PageReport& report) {
        if (report.label == "private-1" && report.message.value("listening", false)) {
            // The bystander listens before the terminal page starts, so it would see anything.
            step = Step::Running;
            ASSERT_TRUE(harness.shell().create_window(window("main", "index.html")));
        } else if (report.label == "main" && report.message.value("done", false)) {
            // An event for every listener shows the bystander's listeners work.
            step = Step::WaitingForMarker;
            harness.shell().emit("pty-data", marker);
        }
    };
    ASSERT_TRUE(harness.shell().create_window(window("private-1", "bystander.html")));
    ASSERT_TRUE(harness.run_until([&] {
        return step == Step::WaitingForMarker && harness.reports.back().label == "private-1" &&
               harness.reports.back().message.contains("got");
    }));

    json out;
    std::vector<json> bystander;
    for (const auto& report : harness.reports) {
        if (report.label == "main")
            out = report.message;
        else if (report.message.contains("got"))
            bystander.push_back(report.message);
    }
    EXPECT_EQ(out["spawned"], json({{"ok", {{"id", 1}, {"shell", "/bin/sh"}}}}));
    EXPECT_EQ(out["write"], json({{"ok", nullptr}}));
    EXPECT_NE(out["data"].get<std::string>().find("TovikTerminal"), std::string::npos)
        << out["data"];
    EXPECT_EQ(out["dataIds"], json::array({1}));
    EXPECT_EQ(out["resize"], json({{"ok", nullptr}}));
    EXPECT_EQ(out["shells"]["ok"]["shells"].back(),
              json({{"id", "sh"}, {"name", "shell-sh"}, {"path", "/bin/sh"}}));
    EXPECT_EQ(out["kill"], json({{"ok", nullptr}}));
    EXPECT_EQ(out["exits"], json::array({{{"id", 1}}}));
    EXPECT_EQ(out["writeAfterKill"], json({{"err", "no such terminal"}}));
    EXPECT_EQ(out["killAgain"], json({{"ok", nullptr}}));
    // The bystander got the event meant for everyone, and nothing of the session.
    EXPECT_EQ(bystander, std::vector<json>({{{"got", "pty-data"}, {"payload", marker}}}));
}

} // namespace
} // namespace tovik::testing
