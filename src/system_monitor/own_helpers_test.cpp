/*
 * Runs the kill and priority commands against live processes and uses ps as a separate witness of
 * what happened to them; a last test feeds made-up facts to the classification alone. The live
 * tests wait until a child shows up in ps, call the command, then compare what ps says with what
 * it said before. A kill that should succeed needs a sysmon_processes call on the same state
 * first, because only listed processes are ended. A refusal needs none, since helpers are turned
 * away before the list is consulted.
 */
#include "system_monitor/own_helpers.h"

#include "platform/process/run_capture.h"
#include "platform/process/spawn.h"
#include "system_monitor/process_commands.h"
#include "system_monitor/run_command.h"
#include "system_monitor/testing/monitor_testing.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace tovik::system_monitor {
namespace {

using nlohmann::json;
using testing::monitor_panel;

// The C locale keeps the ps output, dates included, in one fixed form whatever the machine's
// settings.
const std::vector<std::string> plain_environment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
// These two repeat texts private to process_commands.cpp, so a change of wording there has to be
// made here too.
const std::string cannot_end = "this process cannot be ended";
const std::string more_rights = "could not change the priority (more rights needed)";

// One column of ps for the process, blanks trimmed; "" once ps no longer lists it.
std::string ps_field(std::uint32_t pid, const std::string& field) {
    process::RunOptions options;
    options.environment = plain_environment;
    // The "=" after the field gives it an empty heading, so ps prints the value alone: "ni=" may
    // give "  10\n", which is trimmed to "10".
    auto result = process::run_capture("/usr/bin/ps",
                                       {"-o", field + "=", "-p", std::to_string(pid)}, options);
    // A failed run also returns "", which callers read as a process that is gone, so the failure
    // is recorded here.
    EXPECT_TRUE(result.ok());
    std::string text = result.ok() ? result->output : "";
    const auto first = text.find_first_not_of(" \n");
    const auto last = text.find_last_not_of(" \n");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// Running, or sleeping: not ended and not waiting to be reaped.
bool alive(std::uint32_t pid) {
    const std::string stat = ps_field(pid, "stat");
    // Only the first letter is the state; others may follow, as in "SN". A killed child stays
    // listed as Z until its parent reaps it, so being listed is not enough.
    return !stat.empty() && stat.front() != 'Z';
}

// This process's children as ps lists them: pid and the whole command line.
std::vector<std::pair<std::uint32_t, std::string>> children() {
    process::RunOptions options;
    options.environment = plain_environment;
    auto result = process::run_capture(
        "/usr/bin/ps", {"-o", "pid=,args=", "--ppid", std::to_string(::getpid())}, options);
    std::vector<std::pair<std::uint32_t, std::string>> found;
    if (!result.ok())
        return found;
    std::istringstream lines(result->output);
    std::uint32_t pid = 0;
    std::string args;
    // Reading the pid stops at the blank after it and getline takes the rest, so " 4711
    // /usr/bin/sleep 1000" gives 4711 and "/usr/bin/sleep 1000", inner blanks kept.
    while (lines >> pid && std::getline(lines, args))
        found.emplace_back(pid, args.substr(args.find_first_not_of(' ')));
    return found;
}

// Sees direct children only and returns the first match. Comparing just the start lets a program
// be found by its path whatever arguments follow.
std::optional<std::uint32_t> child_running(const std::string& command_line_start) {
    for (const auto& [pid, args] : children())
        if (args.starts_with(command_line_start))
            return pid;
    return std::nullopt;
}

// What ps says of a process that must not be touched, to compare after the attempts.
struct Seen {
    // The start time tells the process from a later one that got the same pid; the nice value
    // shows whether a priority change got through.
    std::string started, nice;
    explicit Seen(std::uint32_t pid)
        : started(ps_field(pid, "lstart")), nice(ps_field(pid, "ni")) {}
    bool operator==(const Seen&) const = default;
};

// Works with a state that has never listed processes. A helper that went unrecognised would then
// get {"asked":1,"ended":0} instead of an error, which fails the check without ending the process.
void expect_refused(MonitorState& state, std::uint32_t pid) {
    const Seen before(pid);
    // Without this, a pid that is already gone would compare equal before and after, as both sides
    // would be empty.
    ASSERT_FALSE(before.started.empty()) << pid;
    for (bool tree : {false, true}) {
        auto result = sysmon_kill(monitor_panel, state, pid, tree);
        ASSERT_FALSE(result.ok()) << "tree " << tree << ": " << result->dump();
        EXPECT_EQ(result.error().text(), cannot_end);
    }
    // "low" and "below" ask for nice 19 and 10, which a user may normally set on their own
    // processes, so only the helper check stands in their way. "high" asks for -10, which normally
    // needs more rights and would fail with the same text.
    for (const char* level : {"low", "below", "high"}) {
        auto result = sysmon_priority(monitor_panel, pid, level);
        ASSERT_FALSE(result.ok()) << level;
        EXPECT_EQ(result.error().text(), more_rights) << level;
    }
    // Checked apart from the comparison below, because a zombie can still be listed with its old
    // start time.
    EXPECT_TRUE(alive(pid)) << pid;
    EXPECT_EQ(Seen(pid), before) << pid;
}

// A real web view in this process: WebKit starts its web and network processes as our children,
// the way it does for the application's windows.
class WithAWebView : public ::testing::Test {
  protected:
    // The variables have to be set before the web view exists, since the processes WebKit starts
    // inherit this environment.
    void SetUp() override {
        // As the application runs it; there is no GPU under the test display.
        ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
        ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWidget* view = webkit_web_view_new();
        gtk_container_add(GTK_CONTAINER(window_), view);
        gtk_widget_show_all(window_);
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>the page</p>", "about:blank");
        const std::string web_process = std::string(webkit_helper_folder()) + "/WebKitWebProcess";
        // WebKit starts its process with the help of this thread's main loop, so the wait has to
        // keep that loop running; a plain sleep would hold it up.
        ASSERT_TRUE(pump_until([&] { return child_running(web_process).has_value(); }));
        web_process_ = *child_running(web_process);
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp failed, possibly before there was a
        // window.
        if (window_ != nullptr)
            gtk_widget_destroy(window_);
        // The condition never holds, so this runs the loop for the full 100 ms and lets WebKit
        // react to the destroyed view.
        pump_until([] { return false; }, std::chrono::milliseconds(100));
    }
    // Runs GTK's main loop until `done` holds or a generous bound passes.
    static bool pump_until(const std::function<bool()>& done,
                           std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            // FALSE means do not block: the inner loop handles what is ready and returns, so the
            // condition and the time limit are looked at again.
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // One last look, for a condition that came true during the final sleep.
        return done();
    }

    GtkWidget* window_ = nullptr;
    std::uint32_t web_process_ = 0;
};

TEST_F(WithAWebView, WebKitsProcessesAreNeitherEndedNorReniced) {
    MonitorState state;
    std::vector<std::uint32_t> helpers;
    for (const auto& [pid, args] : children())
        if (args.starts_with(std::string(webkit_helper_folder()) + "/"))
            helpers.push_back(pid);
    // An empty list would let the loop below pass without checking anything; the process found in
    // SetUp must be in it.
    ASSERT_NE(std::find(helpers.begin(), helpers.end(), web_process_), helpers.end());
    // A failed assertion inside expect_refused leaves only that function, so the remaining helpers
    // are still tried, and the trace names the pid.
    for (auto pid : helpers) {
        SCOPED_TRACE(pid);
        expect_refused(state, pid);
    }
}

// Beside the web view's processes, what the user started from the page is the user's to end.
TEST_F(WithAWebView, AProgramStartedFromThePageIsStillTheUsersToEnd) {
    MonitorState state;
    ASSERT_TRUE(sysmon_run(monitor_panel, "/usr/bin/sleep 1000", plain_environment).ok());
    std::optional<std::uint32_t> sleeper;
    // A new child carries this command line only once it has become sleep, so it may not be found
    // at first.
    ASSERT_TRUE(testing::eventually([&] {
        sleeper = child_running("/usr/bin/sleep 1000");
        return sleeper.has_value();
    }));
    auto priority = sysmon_priority(monitor_panel, *sleeper, "below");
    ASSERT_TRUE(priority.ok()) << priority.error().text();
    // "below" maps to nice 10, set as an absolute value and not added to the inherited one.
    EXPECT_EQ(ps_field(*sleeper, "ni"), "10");
    // Puts the sleeper's pid and start time among the shown processes; without it the kill would
    // answer "ended":0.
    ASSERT_TRUE(sysmon_processes(monitor_panel, state).ok());
    auto killed = sysmon_kill(monitor_panel, state, *sleeper, false);
    ASSERT_TRUE(killed.ok()) << killed.error().text();
    EXPECT_EQ(killed->dump(), R"({"asked":1,"ended":1})");
    // Stricter than !alive: a zombie would still show a state, so an empty field means the child
    // was reaped as well.
    EXPECT_TRUE(testing::eventually([&] { return ps_field(*sleeper, "stat").empty(); }));
    EXPECT_TRUE(alive(web_process_));
}

// The real remote-desktop helper, waiting for its request on a FIFO we keep open, below a shell
// of ours with a second child: ending the shell's tree ends the shell and its other child only.
TEST(RemoteHelper, IsNeitherEndedNorRenicedNorTakenWithATree) {
    testing::ScratchDir dir;
    const std::string fifo = dir.path() + "/request";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // With a writer present, the helper's side can open the FIFO without blocking and then waits
    // for data instead of reading an end of file. O_CLOEXEC keeps the shell and its children from
    // inheriting the descriptor, which would hold the FIFO open after it is closed here.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC); // never blocks, keeps it open
    ASSERT_GE(writer, 0);
    process::SpawnOptions options;
    options.program = "/bin/sh";
    // The arguments after the script become $0, the helper, and $1, the FIFO. The redirection is
    // spelled out because a background command in such a shell otherwise reads /dev/null. The
    // final wait keeps the shell alive as the parent of both.
    options.args = {"-c", "\"$0\" < \"$1\" & sleep 1000 & wait",
                    TOVIK_BINARY_DIR "/src/main/tovik-remote-desktop-helper", fifo};
    options.environment = plain_environment;
    options.stdin_mode = process::StdinMode::Null;
    options.output = process::OutputMode::Null;
    auto shell = process::spawn(options);
    ASSERT_TRUE(shell.ok()) << shell.error().text();
    const auto shell_pid = static_cast<std::uint32_t>(shell->pid());

    std::optional<std::uint32_t> helper, sleeper;
    // Until a forked child has become its program it still bears the shell's name and matches
    // neither branch, so both names must have appeared before going on.
    ASSERT_TRUE(testing::eventually([&] {
        process::RunOptions ps_options;
        ps_options.environment = plain_environment;
        auto listed = process::run_capture(
            "/usr/bin/ps", {"-o", "pid=,comm=", "--ppid", std::to_string(shell_pid)}, ps_options);
        std::istringstream lines(listed.ok() ? listed->output : "");
        std::uint32_t pid = 0;
        std::string comm;
        while (lines >> pid >> comm) {
            if (comm == "tovik-remote-de") // the kernel keeps 15 bytes of the name
                helper = pid;
            else if (comm == "sleep")
                sleeper = pid;
        }
        return helper && sleeper;
    }));

    MonitorState state;
    // The helper is a grandchild here: the walk up its parents goes through the shell before it
    // reaches this process.
    expect_refused(state, *helper);
    const Seen before(*helper);
    // Makes the shell a shown process, which the tree kill below requires of the pid it is given.
    ASSERT_TRUE(sysmon_processes(monitor_panel, state).ok());
    auto result = sysmon_kill(monitor_panel, state, shell_pid, true);
    ASSERT_TRUE(result.ok()) << result.error().text();
    // The shell and sleep are the two targets. The helper is skipped while the tree is gathered,
    // so it is neither stopped nor counted as asked.
    EXPECT_EQ(result->dump(), R"({"asked":2,"ended":2})");
    EXPECT_TRUE(shell->wait().ok());
    // The shell is gone and cannot reap sleep, which may stay a zombie until its new parent does,
    // so a zombie is accepted as ended.
    EXPECT_TRUE(testing::eventually([&] { return !alive(*sleeper); }));
    EXPECT_TRUE(alive(*helper));
    EXPECT_EQ(Seen(*helper), before);

    ::close(writer); // its request ends: it gives up on its own
    (void)::kill(static_cast<pid_t>(*helper), SIGKILL);
}

TEST(HelperPrograms, AreToldByWhatTheyRun) {
    // Passed to the check as the WebKit folder, so the rows give the same answers wherever WebKit
    // is installed.
    const std::string webkit = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1";
    const std::string helper = "/usr/bin/tovik-remote-desktop-helper";
    struct Row {
        std::optional<std::string> exe;
        std::vector<std::string> cmd;
        bool helper;
    };
    // Most false rows miss a true one by a single detail. The injected-bundle tool lies one folder
    // too deep; pkexec with "--install-service" has three arguments where exactly two are
    // accepted; bwrap with "--args 31 /bin/sh" fails on its fourth, the program to run. Where exe
    // is missing, the first argument stands in for it, and with no arguments either there is no
    // program to judge.
    const Row rows[] = {
        {webkit + "/WebKitWebProcess", {webkit + "/WebKitWebProcess", "7", "48"}, true},
        {webkit + "/WebKitNetworkProcess", {webkit + "/WebKitNetworkProcess", "3", "21"}, true},
        {webkit + "/WebKitGPUProcess", {webkit + "/WebKitGPUProcess"}, true},
        {webkit + "/WebKitWebProcess (deleted)", {"x"}, true}, // replaced by an upgrade
        {webkit + "/injected-bundle/tool", {"tool"}, false},
        {"/home/user/WebKitWebProcess", {"/home/user/WebKitWebProcess"}, false},
        {helper, {helper}, true},
        {std::nullopt, {helper}, true}, // running as the administrator: exe not readable
        {"/usr/bin/pkexec", {"pkexec", helper}, true},
        {std::nullopt, {"pkexec", helper}, true},
        {"/usr/bin/pkexec", {"pkexec", "/usr/sbin/gparted"}, false},
        {"/usr/bin/pkexec", {"pkexec", helper, "--install-service"}, false},
        {"/usr/bin/pkexec", {"pkexec"}, false},
        {"/usr/bin/bwrap",
         {"/usr/bin/bwrap", "--args", "31", webkit + "/WebKitWebProcess", "7"},
         true},
        {"/usr/bin/bwrap",
         {"/usr/bin/bwrap", "--args", "31", "/usr/bin/xdg-dbus-proxy", "--args=33"},
         true},
        {"/usr/bin/bwrap", {"bwrap", "--ro-bind", "/", "/", "/bin/sh"}, false},
        {"/usr/bin/bwrap", {"bwrap", "--args", "31", "/bin/sh"}, false},
        {"/usr/bin/xdg-dbus-proxy", {"/usr/bin/xdg-dbus-proxy", "--args=33"}, true},
        {"/usr/bin/xdg-dbus-proxy", {"xdg-dbus-proxy", "unix:path=/run/bus", "/tmp/p"}, false},
        {"/usr/bin/sleep", {"sleep", "1000"}, false},
        {std::nullopt, {}, false},
    };
    for (const auto& row : rows) {
        // The last row has no arguments at all, and front() must not be called on an empty vector.
        SCOPED_TRACE(row.exe.value_or("(no exe)") + " " + (row.cmd.empty() ? "" : row.cmd.front()));
        EXPECT_EQ(is_helper_program({row.exe, row.cmd}, webkit), row.helper);
    }
}

} // namespace
} // namespace tovik::system_monitor
