// Downloads end to end, through the real bridge and the application's own command table. A page
// streams a signed AppImage into the update slot and installs it, and the application ends 0.9 s
// later; the store page installs, lists and launches. This test build pins a key made for it;
// the installer is a stand-in leaving a marker.
#include "common/build_settings.h"
#include "downloads/pinned_key.h"
#include "main/command_table.h"
#include "platform/installers/installer_signature.h"
#include "platform/installers/testing/packagekit_mock.h"
#include "platform/installers/testing/signing_fixture.h"
#include "shell_harness.h"
#include "window_shell/local_origin.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace tovik::testing {
namespace {

namespace fs = std::filesystem;
using platform::testing::read_file;

// Takes the length from the string, so zero bytes inside a binary file are encoded too. GLib
// allocates the result, which is copied before g_free.
std::string base64_of(const std::string& bytes) {
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out = text;
    g_free(text);
    return out;
}

// The page: streams each file it is given in 4 KiB pieces, one base64 text per piece, as the
// platform's update page does, records every progress event, then installs and reports.
std::string update_page(const nlohmann::json& steps) {
    // The steps start once listen() has resolved, so the first chunk's progress event is not
    // missed. An install that throws is noted as "error: ..." in the step's installs list and the
    // next attempt still runs; a throw from begin or a chunk sets the step's error and skips its
    // installs. Either way the following steps run, so results[i] belongs to steps[i].
    return page(R"(<script>
const steps = )" +
                steps.dump() + R"(;
const progress = [];
window.__TOVIK__.event.listen('tovik://update-progress', (e) => progress.push(JSON.stringify(e.payload)))
  .then(async () => {
    const results = [];
    for (const step of steps) {
      const outcome = {};
      try {
        outcome.begin = await T.invoke('tovik_update_begin', { filename: step.name, total: step.total });
        const bytes = Uint8Array.from(atob(step.file), (c) => c.charCodeAt(0));
        for (let at = 0; at < bytes.length && !step.no_chunks; at += 4096)
          outcome.received = await T.invoke('tovik_update_chunk',
              { data: btoa(String.fromCharCode(...bytes.subarray(at, at + 4096))) });
        for (let i = 0; i < (step.installs || 1); ++i) {
          try { (outcome.installs = outcome.installs || []).push(await T.invoke('tovik_update_install', {})); }
          catch (e) { (outcome.installs = outcome.installs || []).push('error: ' + e); }
        }
      } catch (e) { outcome.error = String(e); }
      results.push(outcome);
    }
    // Every event of the last chunk has been delivered before the next command's answer.
    report({ results, progress });
  });
</script>)");
}

// The page: makes the given calls one after the other and reports each answer or error.
std::string calls_page(const nlohmann::json& calls) {
    // Each call is awaited before the next and a failure is recorded instead of thrown, so
    // answers[i] belongs to calls[i] and later calls see the state that earlier ones left.
    return page(R"(<script>
(async () => {
  const answers = [];
  for (const [cmd, args] of )" +
                calls.dump() + R"() {
    try { answers.push({ ok: await T.invoke(cmd, args) }); }
    catch (e) { answers.push({ error: String(e) }); }
  }
  report({ answers });
})();
</script>)");
}

// Gives each test its own key object, scratch folder, marker path and TMPDIR. A test builds its
// files, calls run() or run_page(), then looks at skipped before it judges the exit code and the
// report.
class DownloadsE2E : public ::testing::Test {
  protected:
    void SetUp() override {
        key = platform::testing::SigningKey::from_home(TOVIK_UPDATE_KEY_HOME);
        ASSERT_TRUE(key->ok()) << "the build did not make the update test key";
        // Files are signed with the key from the home folder but checked against the pinned one;
        // if the two differed, the signed files would be refused and the tests would fail for a
        // misleading reason.
        ASSERT_EQ(key->publisher_key().fingerprint, downloads::pinned_publisher_key().fingerprint)
            << "this test build pins the test key";
        marker = fixtures.path() + "/marker";
        ::setenv("TOVIK_TEST_MARKER", marker.c_str(), 1);
        // The download folders are expected below TMPDIR, as tovik-update and tovik-dolmek, so
        // pointing it into the scratch folder lets the tests name exact paths and check what is
        // left behind.
        tmpdir = fixtures.path() + "/tmp";
        fs::create_directory(tmpdir);
        ::chmod(tmpdir.c_str(), 0700);
        ::setenv("TMPDIR", tmpdir.c_str(), 1);
    }
    // The variables belong to the whole test process, so they are removed before another test can
    // inherit paths into a deleted scratch folder.
    void TearDown() override {
        ::unsetenv("TOVIK_TEST_MARKER");
        ::unsetenv("TMPDIR");
    }

    // Runs the page in the main window until it reports, or the loop ends by itself; returns
    // the loop's exit code (99 when the guard expired).
    int run(const nlohmann::json& steps) { return run_page(update_page(steps)); }

    // Returns 7 when the page reported and end_on_report is set, 99 when the guard fired, -1 with
    // skipped set when the harness could not start, and otherwise the code with which the
    // application ended itself.
    int run_page(const std::string& html) {
        auto dispatcher = std::make_shared<app::Dispatcher>(
            app::command_table(std::string(settings::default_panel_url)));
        ShellHarness harness;
        if (!harness.start({{"/index.html", html}},
                           [this, dispatcher](shell::CommandRequest& request) {
                               // The page's report arrives as the arguments of this command and is
                               // kept for the test instead of reaching the dispatcher. Every other
                               // command goes to the application's own table.
                               if (request.command == "tovik_app_ready") {
                                   report = std::get<nlohmann::json>(request.args);
                                   request.responder.resolve(nullptr);
                                   // The page is done: end the loop with a code of our own,
                                   // unless the application is to end by itself.
                                   if (end_on_report)
                                       request.shell->exit(7);
                                   return true;
                               }
                               return dispatcher->invoke(request);
                           })) {
            skipped = true;
            return -1;
        }
        // The states are registered before the window exists, so they are in place when the page
        // makes its first call.
        app::register_managed_states(harness.shell().states(), settings::default_panel_url);
        EXPECT_TRUE(
            harness.shell().create_window(test_window("main", shell::local_url("index.html"))));
        guint guard = g_timeout_add_seconds(
            90,
            [](gpointer shell) -> gboolean {
                static_cast<shell::Shell*>(shell)->exit(99);
                return G_SOURCE_REMOVE;
            },
            &harness.shell());
        const auto started = std::chrono::steady_clock::now();
        int code = harness.shell().run();
        ran_for = std::chrono::steady_clock::now() - started;
        // With code 99 the timer has fired and removed itself, and removing it again would make
        // GLib complain. In the other cases it is still pending and holds a pointer to a shell
        // that is destroyed on return.
        if (code != 99)
            g_source_remove(guard);
        return code;
    }

    // The name is the one announced to the application and may differ from the file's own, as with
    // an AppImage sent as setup.exe. Without a total the page sends null, meaning that the size is
    // not known in advance.
    nlohmann::json step(const std::string& file, const std::string& name,
                        std::optional<std::uint64_t> total, int installs = 1) {
        nlohmann::json s = {
            {"file", base64_of(read_file(file))}, {"name", name}, {"installs", installs}};
        s["total"] = total ? nlohmann::json(*total) : nlohmann::json(nullptr);
        return s;
    }

    std::unique_ptr<platform::testing::SigningKey> key;
    platform::testing::ScratchDir fixtures;
    std::string marker, tmpdir;
    // Stays null if the page never reports. Then report["results"] has size 0, and the size
    // assertions stop the test before an entry is read.
    nlohmann::json report;
    bool skipped = false;
    // Set to false before run() when the application is expected to end by itself; otherwise the
    // report would end the loop with 7 and hide its own exit code.
    bool end_on_report = true;
    std::chrono::steady_clock::duration ran_for{};
};

TEST_F(DownloadsE2E, ASignedAppImageIsStartedAndTheApplicationEnds) {
    const std::string app = platform::testing::make_signed_elf(
        fixtures.path(), TOVIK_MARKER_INSTALLER, "Tovik-2.0.AppImage", key.get());
    ASSERT_FALSE(app.empty());
    const auto size = fs::file_size(app);
    // From here on an exit code of 0 can come from the application alone, since the report no
    // longer ends the loop and the guard would give 99.
    end_on_report = false;
    // The page's second install comes within the exit's delay.
    int code = run(nlohmann::json::array({step(app, "Tovik-2.0.AppImage", size, 2)}));
    if (skipped)
        GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb";
    EXPECT_EQ(code, 0) << "the application ends with 0 after a started update";
    const std::string path = tmpdir + "/tovik-update/Tovik-2.0.AppImage";
    ASSERT_EQ(report["results"].size(), 1u) << report.dump();
    // Both attempts answer with the same path, so a repeated install is no error for the page; the
    // marker below tells whether the installer ran again.
    EXPECT_EQ(report["results"][0]["installs"], nlohmann::json::array({path, path}));
    EXPECT_EQ(read_file(marker), "started as " + path + " with 0 arguments\n")
        << "started once: the second install started nothing";
    EXPECT_TRUE(fs::exists(path));
    std::printf("[ measure ] update start to exit: %.2f s (page load and stream included)\n",
                std::chrono::duration<double>(ran_for).count());
}

TEST_F(DownloadsE2E, RefusalsAndFailuresLeaveTheApplicationRunning) {
    const std::string good = platform::testing::make_signed_elf(
        fixtures.path(), TOVIK_MARKER_INSTALLER, "Tovik.AppImage", key.get());
    // Both AppImages carry the same name, so the unsigned one gets a folder of its own and does
    // not replace the signed one.
    fs::create_directory(fixtures.path() + "/u");
    const std::string plain = platform::testing::make_signed_elf(
        fixtures.path() + "/u", TOVIK_MARKER_INSTALLER, "Tovik.AppImage", nullptr);
    const std::string deb = platform::testing::make_deb(fixtures.path(), "tovik", key.get());
    ASSERT_FALSE(good.empty() || plain.empty() || deb.empty());
    const auto size = fs::file_size(good);
    // Begins a download and goes straight to install, without a single chunk.
    auto empty = step(good, "Tovik.AppImage", std::nullopt);
    empty["no_chunks"] = true;

    // Without xdg-open on PATH the signed package cannot be handed on.
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    ::setenv("PATH", (fixtures.path() + "/nothing-here").c_str(), 1);
    // The order matters, as the checks below go by index: no signature, a total one byte above
    // what is streamed, nothing streamed, a signed package without its opener, and a Windows file
    // name. Each step begins anew after the refusal before it, which shows that a refusal does not
    // block the next download.
    int code = run(nlohmann::json::array({
        step(plain, "Tovik.AppImage", std::nullopt),
        step(good, "Tovik.AppImage", size + 1),
        empty,
        step(deb, "tovik_2.0_amd64.deb", std::nullopt),
        step(good, "setup.exe", std::nullopt),
    }));
    ::setenv("PATH", saved.c_str(), 1);
    if (skipped)
        GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb";
    EXPECT_EQ(code, 7) << "the page reported, so the application was still running";
    const auto& results = report["results"];
    ASSERT_EQ(results.size(), 5u) << report.dump();
    auto install_of = [&](std::size_t i) { return results[i]["installs"][0].get<std::string>(); };
    EXPECT_EQ(install_of(0), "error: " + std::string(platform::not_signed_text));
    EXPECT_EQ(install_of(1), "error: size mismatch");
    EXPECT_EQ(install_of(2), "error: incomplete download");
    EXPECT_EQ(install_of(3),
              "error: Failed to start installer: No such file or directory (os error 2)");
    // The content is the correctly signed AppImage, so the refusal comes from the name. It is
    // found among the installs, which means that begin and the chunks were accepted.
    EXPECT_EQ(install_of(4), "error: " + std::string(platform::windows_installer_text));
    EXPECT_FALSE(fs::exists(marker));

    // The progress events of the first download, as the page received them, keys in order.
    std::vector<std::string> first;
    // One event per 4096-byte piece, the last one capped at the file size: 10000 bytes would give
    // 4096, 8192 and 10000. An unknown total is reported as 0 with percent -1.
    for (std::uint64_t at = 4096;; at += 4096) {
        const auto plain_size = fs::file_size(plain);
        const auto received = std::min<std::uint64_t>(at, plain_size);
        first.push_back(R"({"received":)" + std::to_string(received) +
                        R"(,"total":0,"percent":-1})");
        if (received == plain_size)
            break;
    }
    // All steps share one list of events, so the second download's events begin right after the
    // first one's. The entries are compared as text, which also checks the order of the keys.
    const auto& progress = report["progress"];
    ASSERT_GE(progress.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(progress[i].get<std::string>(), first[i]);
    // The second: a total announced, so a percent.
    const auto second = progress[first.size()].get<std::string>();
    // The percent is rounded to the nearest whole number: with a total of 20001, the first 4096
    // bytes are 20.48 percent and are reported as 20.
    EXPECT_EQ(second, R"({"received":4096,"total":)" + std::to_string(size + 1) + R"(,"percent":)" +
                          std::to_string(static_cast<int>(
                              std::lround(4096.0 * 100.0 / static_cast<double>(size + 1)))) +
                          "}");
}

// The store commands through the same bridge: the install runs on the blocking pool and answers
// with PackageKit's exit code; PackageKit here is a stand-in daemon on a private system bus,
// whose transactions fail.
TEST_F(DownloadsE2E, TheStoreInstallsListsAndLaunchesThroughTheBridge) {
    const std::string deb = platform::testing::make_deb(fixtures.path(), "tovik-notes", key.get());
    ASSERT_FALSE(deb.empty());
    platform::testing::PackageKitMock packagekit("failed");
    ASSERT_TRUE(packagekit.ok()) << "dbus-daemon or python3-dbusmock did not start";
    const char* old_bus = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // The old address is copied before setenv, which may invalidate the pointer from getenv.
    // Afterwards old_bus just tells whether the variable was set at all, which decides between
    // restoring and removing it.
    const std::string saved_bus = old_bus ? old_bus : "";
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", packagekit.address().c_str(), 1);
    // The single desktop entry here is what the listing should find. XDG_DATA_DIRS names a folder
    // that does not exist, so programs installed on the machine cannot appear in the answer.
    const std::string data_home = fixtures.path() + "/data";
    fs::create_directories(data_home + "/applications");
    platform::testing::write_file(data_home + "/applications/tovik-notes.desktop",
                                  "[Desktop Entry]\nType=Application\nName=Tovik Notes\n"
                                  "Exec=/opt/tovik-notes/notes\nX-Tovik-Version=1.2\n");
    ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (fixtures.path() + "/none").c_str(), 1);

    const std::string bytes = read_file(deb);
    // For an odd size the second part is one byte longer: 1001 bytes are sent as 500 and 501, and
    // the two chunk answers are the running totals 500 and 1001.
    const std::string half = base64_of(bytes.substr(0, bytes.size() / 2));
    const std::string rest = base64_of(bytes.substr(bytes.size() / 2));
    // Each call as [command, arguments]; built one by one, as a list of pairs would read as
    // an object.
    nlohmann::json calls = nlohmann::json::array();
    auto call = [&calls](const char* command, nlohmann::json args) {
        calls.push_back(nlohmann::json::array({command, std::move(args)}));
    };
    // Nothing has begun yet, so this install must fail. The next four calls are one complete
    // download and its install.
    call("tovik_dolmek_install", nlohmann::json::object());
    call("tovik_dolmek_begin", {{"filename", "tovik-notes_1.2_all.deb"}, {"total", bytes.size()}});
    call("tovik_dolmek_chunk", {{"data", half}});
    call("tovik_dolmek_chunk", {{"data", rest}});
    call("tovik_dolmek_install", {{"kind", "deb"}});
    // The install before took the download, so a second one finds none.
    call("tovik_dolmek_install", {{"kind", nullptr}});
    // A negative total is refused while the arguments are read, so no download begins. The next
    // call uses the same file name without a total and is accepted.
    call("tovik_dolmek_begin", {{"filename", "half.deb"}, {"total", -1}});
    call("tovik_dolmek_begin", {{"filename", "half.deb"}});
    call("tovik_dolmek_chunk", {{"data", half}});
    call("tovik_dolmek_cancel", nlohmann::json::object());
    call("tovik_dolmek_installed", nlohmann::json::object());
    // An existing program, but not one from the listing, so the launch must be refused.
    call("tovik_dolmek_launch", {{"path", "/usr/bin/env"}});
    int code = run_page(calls_page(calls));
    // The environment is put back before the skip and the assertions below, which leave the test
    // early.
    if (old_bus)
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", saved_bus.c_str(), 1);
    else
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
    if (skipped)
        GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb";
    ASSERT_EQ(code, 7);
    const std::string folder = tmpdir + "/tovik-dolmek";
    // One answer per call, in the order of the calls. The failed transaction counts as an answered
    // command with exit code 2, not as an error, while refusals arrive as error texts.
    const nlohmann::json expected = nlohmann::json::array({
        {{"error", "no download in progress"}},
        {{"ok", folder + "/tovik-notes_1.2_all.deb"}},
        {{"ok", bytes.size() / 2}},
        {{"ok", bytes.size()}},
        {{"ok", {{"exit", 2}}}},
        {{"error", "no download in progress"}},
        {{"error", "invalid args `total` for command `tovik_dolmek_begin`: invalid value: "
                   "integer `-1`, expected u64"}},
        {{"ok", folder + "/half.deb"}},
        {{"ok", bytes.size() / 2}},
        {{"ok", nullptr}},
        {{"ok", nlohmann::json::array({{{"icon", ""},
                                        {"key", "tovik-notes.desktop"},
                                        {"location", "/opt/tovik-notes"},
                                        {"name", "Tovik Notes"},
                                        {"version", "1.2"}}})}},
        {{"error", "not a Tovik program"}},
    });
    EXPECT_EQ(report["answers"], expected) << report.dump(1);
    // The taken download was moved aside into a private folder of its own before its check.
    const std::string calls_made = packagekit.calls();
    // The private folder's name goes on after ".installing-" with a part the test does not know,
    // so just the start and the end of the recorded call are compared.
    const std::string head = "InstallFiles 0 " + folder + "/.installing-";
    EXPECT_TRUE(calls_made.starts_with(head) && calls_made.ends_with("/tovik-notes_1.2_all.deb\n"))
        << calls_made;
    EXPECT_FALSE(fs::exists(folder + "/tovik-notes_1.2_all.deb")) << "deleted after its run";
    EXPECT_FALSE(fs::exists(folder + "/half.deb")) << "deleted at cancel";
    // Covers both ways a download ends here, the install that failed in PackageKit and the cancel:
    // neither may leave a file or a private folder.
    EXPECT_TRUE(fs::is_empty(folder)) << "no folder of a finished install is left";
}

} // namespace
} // namespace tovik::testing
