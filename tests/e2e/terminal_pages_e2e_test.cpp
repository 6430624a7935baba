// Terminal sessions as pages reach them through the real dispatcher and command table: only the
// application's own page drives them, they end with the document that started them, and a flood
// of input into a program that does not read stops at the cap.
#include "common/build_settings.h"
#include "common/unique_fd.h"
#include "main/command_table.h"
#include "main/session_ending.h"
#include "manifest/editions.h"
#include "platform/process/testing/resident_memory.h"
#include "platform/process/testing/temp_dir.h"
#include "reporting_handler.h"
#include "shell_harness.h"
#include "terminal/pty_session.h"
#include "window_shell/local_origin.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>

namespace tovik::testing {
namespace {

using nlohmann::json;

// The real dispatcher behind the shell; pages report through tovik_app_ready, recorded here with
// the calling window.
class DispatcherHarness {
  public:
    // Must come before any window is created. The shell exists only once harness_.start() has
    // succeeded, and the states and the session-ending hook are attached to that shell, so a page
    // opened earlier would run without them. False means that the shell did not start and nothing
    // was attached.
    bool start(std::map<std::string, std::string, std::less<>> pages) {
        // Held by shared_ptr because the callback below copies the pointer: the dispatcher has to
        // outlive this function and serve calls for as long as the handler exists.
        auto dispatcher = std::make_shared<app::Dispatcher>(
            app::command_table(std::string(manifest::editions::terminal.panel_url)));
        const bool started = harness_.start(
            std::move(pages),
            reporting_to([this](const std::string& label,
                                const json& message) { reports.emplace_back(label, message); },
                         [dispatcher](shell::CommandRequest& request) {
                             return dispatcher->invoke(request);
                         }));
        if (!started)
            return false;
        app::register_managed_states(harness_.shell().states(),
                                     manifest::editions::terminal.panel_url);
        app::end_sessions_with_their_documents(harness_.shell());
        return true;
    }
    shell::Shell& shell() { return harness_.shell(); }
    bool run_until(const std::function<bool()>& done) { return harness_.run_until(done); }
    // The next report of `label` that has `key` (or tells of a failure in the page), waiting for
    // it.
    json report(const std::string& label, const std::string& key) {
        // Stays a null json when run_until ends without a match.
        json found;
        run_until([&] {
            // Each poll rescans from taken_, which moves only on a match, so reports still
            // arriving are not lost. A match also passes over everything before it, whatever its
            // label: with main at index 0 and private-1 at index 1, asking for private-1 sets
            // taken_ to 2 and main's report can no longer be found. Ask in the order in which the
            // reports arrive.
            for (std::size_t i = taken_; i < reports.size(); ++i)
                if (reports[i].first == label &&
                    (reports[i].second.contains(key) || reports[i].second.contains("error"))) {
                    found = reports[i].second;
                    taken_ = i + 1;
                    return true;
                }
            return false;
        });
        return found;
    }

    std::vector<std::pair<std::string, json>> reports;

  private:
    // Declared after reports and so destroyed before it: the handler inside appends to that
    // vector, which must still exist while the shell shuts down.
    ShellHarness harness_;
    std::size_t taken_ = 0;
};

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// body. Callers wrap the page map in parentheses, since the commas of its template arguments would
// otherwise split it into several macro arguments.
#define START_OR_SKIP(harness, pages)                                                              \
    if (!(harness).start(pages))                                                                   \
    GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb"

// The tests pass the page name without a leading slash, "index.html", while the keys of the page
// map carry one, "/index.html".
shell::WindowOptions window(std::string label, std::string page) {
    shell::WindowOptions options;
    options.label = std::move(label);
    options.url = shell::local_url(page);
    options.inner_size = {400, 300};
    return options;
}

// Signal 0 only asks whether the process exists. Any error other than ESRCH, such as EPERM, still
// counts as alive. So does a zombie, so this turns true only after the ended shell has also been
// reaped.
bool process_gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Starts /bin/sh, learns its pid, and reports it with the session id. `then` runs afterwards in
// the page, with `id` and `out` in scope.
std::string shell_page(const std::string& then = "") {
    // The listener is in place before the spawn, so no early output is missed, and text
    // accumulates, so a marker split over two events still matches. An echo of the typed line
    // shows "P:$$:E", which has no digits; only the shell's own answer, such as P:4321:E, fits the
    // pattern. The write to id 1 goes to the page's own session in the first document and to its
    // predecessor's in the second. A rejected promise is reported as an error, which ends the wait
    // in report().
    return page(R"(
<script>
window.addEventListener('unhandledrejection', (e) => report({ error: String(e.reason) }));
(async () => {
  const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ err: e }));
  let text = '', sawPid;
  const pid = new Promise((r) => (sawPid = r));
  await window.__TOVIK__.event.listen('pty-data', (e) => {
    text += e.payload.data;
    const m = sawPid && /P:(\d+):E/.exec(text);
    if (m) { sawPid(+m[1]); sawPid = null; }
  });
  const spawned = await settle(T.invoke('pty_spawn', { shell: '/bin/sh' }));
  const id = spawned.ok.id;
  const out = { id };
  out.before = await settle(T.invoke('pty_write', { id: 1, data: '' }));
  await T.invoke('pty_write', { id, data: 'stty -echo; echo "P:$$:E"\n' });
  out.pid = await pid;
  )" + then + R"(
  await report(out);
})();
</script>)");
}

TEST(TerminalPages, OnlyTheOwnPageDrivesSessionsAndTheyEndWithItsDocument) {
    process::testing::TempDir dir;
    // The file that a foreign page's input would create if it reached a shell.
    const std::string intruder = dir.path() + "/intruder";
    // settle() turns a rejection into a value, so one refusal does not keep the remaining commands
    // from being tried. Id 1 is the main window's live session at that moment, so the refusal
    // cannot be put down to a missing session.
    const std::string other = page(R"(
<script>
(async () => {
  const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ err: e }));
  const out = {};
  out.spawn = await settle(T.invoke('pty_spawn', { shell: '/bin/sh' }));
  out.write = await settle(T.invoke('pty_write', { id: 1, data: 'touch )" +
                                   intruder + R"(\n' }));
  out.resize = await settle(T.invoke('pty_resize', { id: 1, cols: 80, rows: 24 }));
  out.kill = await settle(T.invoke('pty_kill', { id: 1 }));
  out.shells = await settle(T.invoke('pty_shells', {}));
  await report({ other: out });
})();
</script>)");
    DispatcherHarness harness;
    START_OR_SKIP(harness,
                  (std::map<std::string, std::string, std::less<>>{{"/index.html", shell_page()},
                                                                   {"/second.html", shell_page()},
                                                                   {"/other.html", other}}));

    ASSERT_TRUE(harness.shell().create_window(window("main", "index.html")));
    const json first = harness.report("main", "pid");
    ASSERT_EQ(first["id"], 1);
    const pid_t first_pid = first["pid"];
    // Shows that the shell was running, without which finding it gone later would prove nothing.
    ASSERT_FALSE(process_gone(first_pid));

    // Another window's page, of our own origin even, reaches no session.
    ASSERT_TRUE(harness.shell().create_window(window("private-1", "other.html")));
    const json refused = harness.report("private-1", "other")["other"];
    const json refusal = {{"err", "terminal: not the application's own page"}};
    for (const char* command : {"spawn", "write", "resize", "kill", "shells"})
        EXPECT_EQ(refused[command], refusal) << command;

    // A new document in the main window: the old one's shell ends, its id is no one's.
    ASSERT_TRUE(harness.shell().navigate("main", shell::local_url("second.html")));
    const json second = harness.report("main", "before");
    // The second document is an own page, so it passes the page check and fails on the id instead,
    // hence a different text from the refusal above.
    EXPECT_EQ(second["before"], json({{"err", "no such terminal"}}));
    EXPECT_EQ(second["id"], 2);
    const pid_t second_pid = second["pid"];
    EXPECT_TRUE(harness.run_until([&] { return process_gone(first_pid); }));

    // The window closes: its shell ends.
    ASSERT_TRUE(harness.shell().engine().close("main"));
    EXPECT_TRUE(harness.run_until([&] { return process_gone(second_pid); }));
    // Checked last, when both shells are gone and no input still waiting in them could create the
    // file.
    EXPECT_FALSE(std::filesystem::exists(intruder)) << "another page's input reached the shell";
}

// A listening socket that never answers: the kernel completes each connection, and the client
// then waits for a reply that never comes, so a load through it stays pending.
class SilentServer {
  public:
    // The zeroed address asks for port 0, so the kernel picks a free one and getsockname reads it
    // back. If any step fails, port_ stays 0, which the test checks. Nothing calls accept(): the
    // listen backlog alone completes the connections.
    SilentServer() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(socket_.get(), 16) == 0 &&
            ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
    }
    int port() const { return port_; }

  private:
    UniqueFd socket_;
    int port_ = 0;
};

// Every load of the process goes through `proxy`, or directly again when it is empty.
void use_proxy(const std::string& proxy) {
    // The setting belongs to the default web context and outlasts the test that made it, so
    // whoever sets a proxy has to call this again with an empty string.
    auto* data = webkit_web_context_get_website_data_manager(webkit_web_context_get_default());
    if (proxy.empty()) {
        webkit_website_data_manager_set_network_proxy_settings(
            data, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
        return;
    }
    // The null second argument lists no hosts to exempt, so none bypasses the proxy.
    auto* settings = webkit_network_proxy_settings_new(proxy.c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                           settings);
    webkit_network_proxy_settings_free(settings);
}

TEST(TerminalPages, APageOfAnotherHostStaysRefusedWhileTheMainWindowLoadsAnOwnAddress) {
    process::testing::TempDir dir;
    const std::string intruder = dir.path() + "/intruder";
    // Loops without end so that the same document calls both before and during the held
    // navigation. The round number tells the reports apart.
    const std::string attacker = page(R"(
<script>
(async () => {
  const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ err: e }));
  for (let round = 0; ; round++) {
    const out = { round };
    out.spawn = await settle(T.invoke('pty_spawn', { shell: '/bin/sh' }));
    out.write = await settle(T.invoke('pty_write', { id: 1, data: 'touch )" +
                                      intruder + R"(\n' }));
    out.shells = await settle(T.invoke('pty_shells', {}));
    out.signin = await settle(T.invoke('tovik_signin_state', {}));
    await report(out);
    await new Promise((r) => setTimeout(r, 20));
  }
})();
</script>)");
    SilentServer proxy;
    ASSERT_NE(proxy.port(), 0);
    DispatcherHarness harness;
    START_OR_SKIP(harness, (std::map<std::string, std::string, std::less<>>{}));
    const std::string status_page =
        "https://status." + std::string(settings::platform_domain) + "/";
    ASSERT_TRUE(harness.shell().create_window(test_window("main", "about:blank")));
    // Gives the page the status address without any request to that host.
    ASSERT_TRUE(harness.shell().engine().load_html("main", attacker, status_page));
    const json refusal = {{"err", "terminal: not the application's own page"}};
    const json before = harness.report("main", "round");
    ASSERT_EQ(before["spawn"], refusal) << before;

    // The start address is on the panel host, an own page; its load never commits.
    use_proxy("http://127.0.0.1:" + std::to_string(proxy.port()));
    ASSERT_TRUE(harness.shell().navigate("main", "https://" + std::string(settings::panel_host) +
                                                     "/app/terminal/"));
    // This round may have begun before the navigation, so it serves only as a mark. The five that
    // follow must carry higher numbers; a reloaded document would start again from 0.
    const int started = harness.report("main", "round")["round"];
    for (int seen = 0; seen < 5; ++seen) {
        const json out = harness.report("main", "round");
        ASSERT_GT(out["round"].get<int>(), started) << out;
        for (const char* command : {"spawn", "write", "shells"})
            EXPECT_EQ(out[command], refusal) << command << " in " << out;
        EXPECT_EQ(out["signin"], json({{"err", "no"}})) << out;
    }
    auto shown = harness.shell().current_url("main");
    ASSERT_TRUE(shown);
    // The old address is still the committed one, so the rounds above did run while the load was
    // pending.
    EXPECT_EQ(shown->href(), status_page) << "the held load committed";
    use_proxy("");
    ASSERT_TRUE(harness.shell().engine().close("main"));
    EXPECT_FALSE(std::filesystem::exists(intruder)) << "the old document's input reached a shell";
}

using process::testing::resident_kib;

TEST(TerminalPages, AFloodIntoAStoppedProgramStopsAtTheCapAndFlowsOnceItReads) {
    // The shell stops itself, so nothing reads its input any more. Each line is 2 + 1021 + 1 =
    // 1024 bytes and a chunk is 1024 lines, 1,048,576 bytes. The first report lets the test resume
    // the shell; meanwhile the page retries its echo every 20 ms until the queue has room. D:4:E
    // can only come from the shell's arithmetic, after it has worked through the lines queued
    // before it.
    const std::string flood = shell_page(R"(
  await T.invoke('pty_write', { id, data: 'kill -STOP $$\n' });
  const line = ': ' + '.'.repeat(1021) + '\n';
  const chunk = line.repeat(1024); // 1 MiB of lines the shell runs as no-ops
  out.accepted = 0;
  for (let i = 0; i < 64; i++) {
    const written = await settle(T.invoke('pty_write', { id, data: chunk }));
    if (written.err) { out.refusal = written.err; break; }
    out.accepted += chunk.length;
  }
  await report({ flooded: out.accepted, pid: out.pid });
  let tries = 0;
  while ((await settle(T.invoke('pty_write', { id, data: 'echo "D:$((2 + 2)):E"\n' }))).err) {
    tries++;
    await new Promise((r) => setTimeout(r, 20));
  }
  await new Promise((r) => { const poll = () => /D:4:E/.test(text) ? r() : setTimeout(poll, 20); poll(); });
  out.flowing = true;
)");
    DispatcherHarness harness;
    START_OR_SKIP(harness,
                  (std::map<std::string, std::string, std::less<>>{{"/index.html", flood}}));
    // Taken before the window opens, so the window's own memory also counts towards the 64 MiB
    // allowed below.
    const std::size_t resident_before = resident_kib();
    ASSERT_TRUE(harness.shell().create_window(window("main", "index.html")));
    const json flooded = harness.report("main", "flooded");
    // The page's 64 MiB did not all go in: the application holds the cap, not the flood.
    EXPECT_LE(flooded["flooded"].get<std::size_t>(), terminal::max_queued_input_bytes + (1 << 20));
    EXPECT_LT(resident_kib(), resident_before + 64 * 1024);
    // The shell could not resume itself; the page is already retrying its write and goes on once
    // the queue drains.
    ASSERT_EQ(::kill(flooded["pid"].get<pid_t>(), SIGCONT), 0);

    const json out = harness.report("main", "flowing");
    EXPECT_EQ(out["refusal"], std::string(terminal::input_full_text));
    // Accepted grows by whole chunks, and a refused chunk adds nothing, so the count may stop up
    // to 1 MiB short of the cap.
    EXPECT_GE(out["accepted"].get<std::size_t>(), terminal::max_queued_input_bytes - (1 << 20));
    ASSERT_TRUE(harness.shell().engine().close("main"));
}

// Must agree with the loop in the page below. The product wraps modulo 2^32, as Math.imul with >>>
// 0 does there, and unsigned char keeps bytes from 0x80 up positive, as charCodeAt gives them.
// Empty input yields 2166136261.
std::uint32_t fnv1a(std::string_view bytes) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char byte : bytes)
        hash = (hash ^ byte) * 16777619u;
    return hash;
}

TEST(TerminalPages, TwentyMegabytesOfRandomBytesReachThePageByteForByte) {
    process::testing::TempDir dir;
    std::string bytes(20 * 1000 * 1000, '\0');
    std::ifstream random("/dev/urandom", std::ios::binary);
    random.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::string file = dir.write("random.bin", bytes, 0644);
    // Sent as base64 because the terminal carries text and changes line ends; 20,000,000 bytes
    // become 26,666,668 characters, and the page strips whatever is not base64 before decoding.
    // Clearing text first drops the earlier output. The poll looks only at the last 64 characters,
    // so it does not search megabytes every 20 ms.
    const std::string through = shell_page(R"(
  text = '';
  const marked = new Promise((r) => { const poll = () => /M:4:E/.test(text.slice(-64)) ? r() : setTimeout(poll, 20); poll(); });
  await T.invoke('pty_write', { id, data: 'base64 )" +
                                           file + R"(; echo "M:$((2 + 2)):E"\n' });
  await marked;
  const encoded = text.slice(0, text.lastIndexOf('M:4:E')).replace(/[^A-Za-z0-9+/=]/g, ''); // line ends, the prompt
  const decoded = atob(encoded);
  let hash = 2166136261;
  for (let i = 0; i < decoded.length; i++)
    hash = Math.imul(hash ^ decoded.charCodeAt(i), 16777619) >>> 0;
  out.length = decoded.length;
  out.hash = hash;
)");
    DispatcherHarness harness;
    START_OR_SKIP(harness,
                  (std::map<std::string, std::string, std::less<>>{{"/index.html", through}}));
    ASSERT_TRUE(harness.shell().create_window(window("main", "index.html")));
    const json out = harness.report("main", "hash");
    ASSERT_FALSE(out.contains("error")) << out;
    // Compared apart from the hash: a wrong length means bytes lost or added, while a right length
    // with a wrong hash means bytes changed.
    EXPECT_EQ(out["length"], bytes.size());
    EXPECT_EQ(out["hash"], fnv1a(bytes));
    ASSERT_TRUE(harness.shell().engine().close("main"));
}

} // namespace
} // namespace tovik::testing
