#include "system_monitor/system_lists.h"

#include "platform/desktop/autostart.h"
#include "platform/desktop/x11_windows.h"
#include "platform/process/run_capture.h"
#include "platform/process/spawn.h"
#include "system_monitor/testing/monitor_testing.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tovik::system_monitor {
namespace {

using nlohmann::json;
using testing::monitor_panel;

TEST(ScriptOutput, PidsFromTheParsedValue) {
    struct Row {
        std::string output;
        json pids;
    };
    const Row rows[] = {
        {R"([12, -3, 4.5, "7", 9, null, {}])", {12, 9}},
        {" 4242\r\n", {4242}},
        {"-1", {0}},
        {"4.5", {0}},
        {"4294967297", {1}}, // the low 32 bits
        {R"("7")", json::array()},
        {R"({"a": 1})", json::array()},
        {"", json::array()},
        {"not json", json::array()},
    };
    for (const auto& row : rows)
        EXPECT_EQ(pids_from_value(parse_script_output(row.output)), row.pids) << row.output;
    EXPECT_EQ(parse_script_output(" {\"Name\":\"x\"} "), json({{"Name", "x"}}));
}

TEST(ScriptOutput, TheWindowsScriptsStayAsTheyAre) {
    EXPECT_TRUE(services_script.starts_with("[Console]::OutputEncoding"));
    EXPECT_TRUE(startup_script.find("Win32_StartupCommand") != std::string_view::npos);
    EXPECT_TRUE(app_windows_script.find("MainWindowHandle -ne 0") != std::string_view::npos);
}

// A bus of our own standing in for the system bus.
class PrivateBus {
  public:
    PrivateBus() {
        process::SpawnOptions options;
        options.program = "/usr/bin/dbus-daemon";
        options.args = {"--session", "--nofork", "--print-address=1"};
        options.environment = std::vector<std::string>{"PATH=/usr/bin:/bin"};
        options.stdin_mode = process::StdinMode::Null;
        options.output = process::OutputMode::CaptureStdoutOnly;
        auto child = process::spawn(options);
        if (!child.ok())
            return;
        daemon_ = std::move(*child);
        char c = 0;
        while (::read(daemon_.output_fd(), &c, 1) == 1 && c != '\n')
            address_.push_back(c);
    }
    ~PrivateBus() {
        for (auto* child : {&mock_, &daemon_})
            if (child->pid() > 0) {
                (void)child->send_signal(SIGTERM);
                (void)child->wait();
            }
    }
    const std::string& address() const { return address_; }

    // python3-dbusmock serving `template_file` as systemd on this bus.
    bool start_mock(const std::string& template_file) {
        process::SpawnOptions options;
        options.program = "/usr/bin/python3";
        options.args = {"-m", "dbusmock", "--system", "--template", template_file};
        options.environment = std::vector<std::string>{
            "PATH=/usr/bin:/bin", "DBUS_SYSTEM_BUS_ADDRESS=" + address_, "LC_ALL=C.UTF-8"};
        options.stdin_mode = process::StdinMode::Null;
        options.output = process::OutputMode::Null;
        auto child = process::spawn(options);
        if (!child.ok())
            return false;
        mock_ = std::move(*child);
        return true;
    }

  private:
    process::ChildProcess daemon_;
    process::ChildProcess mock_;
    std::string address_;
};

const char* const systemd_template = R"(
BUS_NAME = 'org.freedesktop.systemd1'
MAIN_OBJ = '/org/freedesktop/systemd1'
MAIN_IFACE = 'org.freedesktop.systemd1.Manager'
SYSTEM_BUS = True

def load(mock, parameters):
    mock.AddMethod(MAIN_IFACE, 'ListUnits', '', 'a(ssssssouso)', '''ret = [
        ('ssh.service', 'OpenBSD Secure Shell server', 'loaded', 'active', 'running', '',
         '/org/freedesktop/systemd1/unit/ssh', 0, '', '/'),
        ('cron.service', 'Regular background program processing daemon', 'loaded',
         'inactive', 'dead', '', '/org/freedesktop/systemd1/unit/cron', 0, '', '/'),
        ('getty@tty1.service', 'Getty on tty1', 'loaded', 'activating', 'start', '',
         '/org/freedesktop/systemd1/unit/getty', 0, '', '/'),
        ('dev-vda.device', '/dev/vda', 'loaded', 'active', 'plugged', '',
         '/org/freedesktop/systemd1/unit/vda', 0, '', '/'),
        ('plymouth-quit.service', 'plymouth-quit.service', 'not-found', 'inactive', 'dead', '',
         '/org/freedesktop/systemd1/unit/plymouth', 0, '', '/')]''')
    mock.AddMethod(MAIN_IFACE, 'ListUnitFiles', '', 'a(ss)', '''ret = [
        ('/lib/systemd/system/ssh.service', 'enabled'),
        ('/lib/systemd/system/cron.service', 'disabled'),
        ('/lib/systemd/system/getty@.service', 'enabled'),
        ('/lib/systemd/system/rsync.service', 'masked'),
        ('/lib/systemd/system/apt-daily.timer', 'enabled')]''')
)";

TEST(Services, ListedFromSystemdOnTheBus) {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0 || ::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "dbus-daemon or python3 is missing";
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    // Nothing answers as systemd yet.
    EXPECT_EQ(services_json(bus.address(), 1000), json::array());
    testing::ScratchDir dir;
    ASSERT_TRUE(bus.start_mock(dir.write("systemd_units.py", systemd_template)));
    json services;
    ASSERT_TRUE(testing::eventually([&] {
        services = services_json(bus.address(), 1000);
        return !services.empty();
    }));
    const json expected = json::parse(R"([
        {"DisplayName": "Regular background program processing daemon", "Name": "cron.service",
         "StartType": "Disabled", "Status": "Stopped"},
        {"DisplayName": "Getty on tty1", "Name": "getty@tty1.service", "StartType": "Manual",
         "Status": "StartPending"},
        {"DisplayName": "rsync.service", "Name": "rsync.service", "StartType": "Disabled",
         "Status": "Stopped"},
        {"DisplayName": "OpenBSD Secure Shell server", "Name": "ssh.service",
         "StartType": "Automatic", "Status": "Running"}])");
    EXPECT_EQ(services, expected);
    EXPECT_EQ(services[0].dump().substr(0, 15), R"({"DisplayName":)");
}

TEST(Services, NoBusGivesAnEmptyList) {
    EXPECT_EQ(services_json(std::string("unix:path=/nonexistent/bus"), 1000), json::array());
    auto gated = sysmon_services(testing::terminal_panel);
    ASSERT_FALSE(gated.ok());
    EXPECT_EQ(gated.error().text(),
              "system monitor commands are only available in the System Monitor app");
}

// A bus that takes the connection and then never answers (a daemon that is stopped or stuck)
// must not hold the event-loop thread: the answer is an empty list once the time-out passes.
TEST(Services, ABusThatNeverAnswersGivesAnEmptyList) {
    testing::ScratchDir dir;
    const std::string path = dir.path() + "/bus";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0); // connections wait in the backlog, never accepted
    auto open_descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    EXPECT_EQ(services_json("unix:path=" + path, 200), json::array());
    const auto before = open_descriptors(); // the first call also starts GLib's own workers
    EXPECT_EQ(services_json("unix:path=" + path, 200), json::array());
    EXPECT_EQ(open_descriptors(), before);
    ::close(listener);
}

// GLib reads the current desktop and the user's language once per process, so the list is
// taken by a child started with an environment of the test's own.
TEST(Startup, EntriesOfTheXdgAutostartFoldersAsTheSessionStartsThem) {
    testing::ScratchDir dir;
    const std::string entry = "[Desktop Entry]\nType=Application\n";
    // String escapes and a quoted argument; %% is the desktop's own escape for a percent sign.
    dir.write("home/autostart/alpha.desktop", entry +
                                                  "Name=Alpha\nName[de]=Alfa\nName[fr]=Alpha fr\n"
                                                  "Exec=sh -c \"echo 100%%\\sdone\"\\s--tray\n");
    dir.write("home/autostart/gone.desktop", entry + "Name=Gone\nExec=true\nHidden=true\n");
    dir.write("home/autostart/kde.desktop", entry + "Name=KDE only\nExec=true\nOnlyShowIn=KDE;\n");
    dir.write("home/autostart/mine.desktop",
              entry + "Name=Ours\nExec=true\nOnlyShowIn=Other;TESTDESK;\n");
    dir.write("home/autostart/over.desktop", entry + "Name=Mine\nExec=true\n");
    // The user's copy says not here, so the system's copy of the same id is not started either.
    dir.write("home/autostart/shadow.desktop",
              entry + "Name=Shadow\nExec=true\nNotShowIn=GNOME;TESTDESK;\n");
    dir.write("home/autostart/tryexec.desktop",
              entry + "Name=Absent\nExec=true\nTryExec=tovik-no-such-program\n");
    dir.write("home/autostart/notes.txt", "not an entry");
    dir.write("system/autostart/beta.desktop",
              entry + "Name=Beta\nExec=true\nActions=x;\n[Desktop Action x]\nName=Not this\n");
    dir.write("system/autostart/gone.desktop", entry + "Name=Gone too\nExec=true\n");
    dir.write("system/autostart/off.desktop",
              entry + "Name=Off\nExec=true\nX-GNOME-Autostart-enabled=false\n");
    dir.write("system/autostart/over.desktop", entry + "Name=Theirs\nExec=true\n");
    dir.write("system/autostart/shadow.desktop", entry + "Name=System shadow\nExec=true\n");
    const std::vector<std::string> environment = {
        "PATH=/usr/bin:/bin",
        "HOME=" + dir.path(),
        "XDG_CONFIG_HOME=" + dir.path() + "/home",
        "XDG_CONFIG_DIRS=" + dir.path() + "/system:relative/ignored",
        "XDG_CURRENT_DESKTOP=TESTDESK",
        "LANGUAGE=de",
        "LC_ALL=de_DE.UTF-8",
    };
    auto output = process::run_capture_stdout(std::string(TOVIK_BINARY_DIR) +
                                                  "/src/system_monitor/tovik_monitor_probe",
                                              {"startup"}, environment);
    ASSERT_TRUE(output.ok());
    const json result = json::parse(*output, nullptr, false);
    const std::string user_folder = dir.path() + "/home/autostart";
    const std::string user = desktop::current_user_name();
    const json expected = {
        {"startup",
         {{{"Command", "sh -c \"echo 100%% done\" --tray"},
           {"Location", user_folder},
           {"Name", "Alfa"},
           {"User", user}},
          {{"Command", "true"}, {"Location", user_folder}, {"Name", "Ours"}, {"User", user}},
          {{"Command", "true"}, {"Location", user_folder}, {"Name", "Mine"}, {"User", user}},
          {{"Command", "true"},
           {"Location", dir.path() + "/system/autostart"},
           {"Name", "Beta"},
           {"User", nullptr}}}}};
    EXPECT_EQ(result, expected) << *output;
    EXPECT_EQ(desktop::list_autostart({{dir.path() + "/missing", true}}).size(), 0u);
}

// An X server of the test's own that admits only clients with its cookie, as a desktop's does.
class AuthenticatedDisplay {
  public:
    AuthenticatedDisplay() {
        authority_ = dir_.path() + "/Xauthority";
        // A display number no server of this machine uses now.
        int number = 100 + ::getpid() % 800;
        while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)))
            ++number;
        const std::string display = ":" + std::to_string(number);
        process::RunOptions quiet;
        quiet.environment = std::vector<std::string>{"PATH=/usr/bin:/bin"};
        auto cookie = process::run_capture("/usr/bin/mcookie", {}, quiet);
        if (!cookie.ok())
            return;
        std::string hex = cookie->output.substr(0, cookie->output.find('\n'));
        // Written before the server starts: it reads the file once, at start.
        (void)process::run_capture("/usr/bin/xauth", {"-f", authority_, "add", display, ".", hex},
                                   quiet);
        process::SpawnOptions options;
        options.program = "/usr/bin/Xvfb";
        options.args = {display, "-auth",   authority_, "-nolisten",
                        "tcp",   "-screen", "0",        "640x480x24"};
        options.environment = std::vector<std::string>{"PATH=/usr/bin:/bin"};
        options.stdin_mode = process::StdinMode::Null;
        options.output = process::OutputMode::Null;
        auto server = process::spawn(options);
        if (!server.ok())
            return;
        server_ = std::move(*server);
        if (testing::eventually([&] {
                return std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number));
            }))
            display_ = display;
    }
    ~AuthenticatedDisplay() {
        (void)server_.send_signal(SIGTERM);
        (void)server_.wait();
    }
    const std::string& display() const { return display_; }
    const std::string& authority() const { return authority_; }

  private:
    testing::ScratchDir dir_;
    std::string authority_;
    std::string display_;
    process::ChildProcess server_;
};

TEST(AppWindows, AWindowOnTheDisplayIsListedWithItsOwnersPid) {
    AuthenticatedDisplay x;
    ASSERT_FALSE(x.display().empty());
    // What the list asks of the display goes through this process's own environment.
    const std::string display_before = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    ::setenv("DISPLAY", x.display().c_str(), 1);
    ::setenv("XAUTHORITY", x.authority().c_str(), 1);
    process::SpawnOptions options;
    options.program = std::string(TOVIK_BINARY_DIR) + "/src/system_monitor/tovik_x_window_client";
    options.environment =
        std::vector<std::string>{"DISPLAY=" + x.display(), "XAUTHORITY=" + x.authority()};
    options.stdin_mode = process::StdinMode::Null;
    options.output = process::OutputMode::CaptureStdoutOnly;
    auto child = process::spawn(options);
    ASSERT_TRUE(child.ok());
    std::string line;
    char c = 0;
    while (::read(child->output_fd(), &c, 1) == 1 && c != '\n')
        line.push_back(c);
    ASSERT_EQ(line, "ready");
    auto result = sysmon_app_windows(monitor_panel);
    ASSERT_TRUE(result.ok());
    const json& pids = (*result)["pids"];
    EXPECT_NE(std::find(pids.begin(), pids.end(), json(child->pid())), pids.end()) << pids;
    (void)child->send_signal(SIGKILL);
    (void)child->wait();
    ::setenv("DISPLAY", display_before.c_str(), 1);
    ::unsetenv("XAUTHORITY");
}

TEST(AppWindows, NoDisplayGivesAnEmptyList) {
    EXPECT_TRUE(desktop::window_owner_pids("").empty());
    EXPECT_TRUE(desktop::window_owner_pids(":987").empty());
}

} // namespace
} // namespace tovik::system_monitor
