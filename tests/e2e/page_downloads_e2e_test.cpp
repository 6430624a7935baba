// Downloads that pages start in the real engine: a page may never drop a file on the disk by
// itself. Only the application's own pages get a save dialog, and only what the user accepts
// there is written; every other download is cancelled with a log line.
#include "common/build_settings.h"
#include "main/setup_hook.h"
#include "report_server.h"
#include "shell_harness.h"
#include "window_shell/local_origin.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace tovik::testing {
namespace {

namespace fs = std::filesystem;

const char file_bytes[] = "installer bytes\n";

// A page that clicks a download link as soon as it loads.
std::string clicking_page(const std::string& href) {
    return "<!doctype html><a id='d' download='tool.deb' href='" + href +
           "'>get</a><script>document.getElementById('d').click();</script>";
}

// The same, for a document without a server: the file is a blob made in the page.
std::string blob_page() {
    return "<!doctype html><a id='d' download='tool.deb'>get</a><script>"
           "const a = document.getElementById('d');"
           "a.href = URL.createObjectURL(new Blob([" +
           nlohmann::json(file_bytes).dump() + "]));a.click();</script>";
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> files_under(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory())
            found.push_back(entry.path().string());
    return found;
}

// The save dialog shown in this process, if there is one.
GtkFileChooser* save_dialog() {
    GtkFileChooser* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) &&
            gtk_widget_get_visible(GTK_WIDGET(item->data)))
            found = GTK_FILE_CHOOSER(item->data);
    g_list_free(windows);
    return found;
}

// HOME, its download folder and the other user folders of the engine in a scratch folder, set
// before the engine starts: GLib reads them once.
class PageDownloads : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tovik-page-dl-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        home = root / "home";
        downloads = home / "Downloads";
        chosen = root / "chosen";
        for (const auto& dir : {downloads, chosen, root / "config", root / "data", root / "cache"})
            fs::create_directories(dir);
        std::ofstream(root / "config" / "user-dirs.dirs")
            << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DOWNLOAD_DIR", downloads.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    bool start(ShellHarness& harness) {
        // A blob: the engine downloads nothing from the application's own scheme.
        if (!harness.start({{"/index.html", blob_page()}}))
            return false;
        harness.shell().set_download_policy(app::download_policy(settings::default_panel_url));
        return true;
    }

    fs::path root, home, downloads, chosen;
};

#define START_OR_SKIP(harness)                                                                     \
    if (!start(harness))                                                                           \
    GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb"

TEST_F(PageDownloads, PagesOfOtherOriginsCannotSaveAnything) {
    ShellHarness harness;
    START_OR_SKIP(harness);
    // After the skip: a server stopped before it listens never stops.
    ReportServer server({{"/page.html", clicking_page("/tool.deb")}, {"/tool.deb", file_bytes}});
    // A page of another host, a look-alike of the panel host, and a generated document.
    const std::string evil = "https://" + std::string(settings::panel_host) + ".evil.example/";
    ASSERT_TRUE(harness.shell().create_window(test_window("main", server.origin() + "/page.html")));
    ASSERT_TRUE(harness.shell().create_window(test_window("private-1", "about:blank")));
    ASSERT_TRUE(harness.shell().engine().load_html("private-1", blob_page(), evil));
    ASSERT_TRUE(harness.shell().create_window(test_window("tovik-battle-1", "about:blank")));
    ASSERT_TRUE(harness.shell().load_html("tovik-battle-1", blob_page()));
    ASSERT_TRUE(harness.run_until([&] {
        return harness.log_lines.size() >= 3 || !files_under(home).empty() ||
               save_dialog() != nullptr;
    }));

    EXPECT_EQ(files_under(home), std::vector<std::string>{});
    EXPECT_EQ(save_dialog(), nullptr);
    // One line for each, in whatever order the pages got to their downloads.
    std::map<std::string, std::string> line_of;
    for (const std::string& line : harness.log_lines)
        line_of[line.substr(line.rfind(" (window ") + 1)] = line;
    ASSERT_EQ(harness.log_lines.size(), 3u) << ::testing::PrintToString(harness.log_lines);
    EXPECT_EQ(line_of["(window main)"],
              "download refused: " + server.origin() + "/tool.deb (window main)");
    EXPECT_TRUE(line_of["(window private-1)"].starts_with(
        "download refused: blob:" + evil.substr(0, evil.size() - 1) + "/"))
        << line_of["(window private-1)"];
    EXPECT_TRUE(line_of["(window tovik-battle-1)"].starts_with("download refused: blob:"))
        << line_of["(window tovik-battle-1)"];
}

TEST_F(PageDownloads, TheApplicationsPagesAskWhereToSave) {
    ShellHarness harness;
    START_OR_SKIP(harness);
    ASSERT_TRUE(harness.shell().create_window(test_window("main", shell::local_url("index.html"))));
    ASSERT_TRUE(harness.run_until([&] { return save_dialog() != nullptr; }))
        << ::testing::PrintToString(harness.log_lines);
    GtkFileChooser* dialog = save_dialog();
    EXPECT_EQ(gtk_file_chooser_get_action(dialog), GTK_FILE_CHOOSER_ACTION_SAVE);
    EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(dialog));
    gchar* name = gtk_file_chooser_get_current_name(dialog);
    EXPECT_STREQ(name, "tool.deb");
    g_free(name);

    // Cancelled: nothing is kept anywhere.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(harness.run_until([&] { return save_dialog() == nullptr; }));
    EXPECT_EQ(files_under(home), std::vector<std::string>{});

    // Accepted: the file goes where the user chose, under the name given.
    harness.shell().engine().evaluate_script("main", "document.getElementById('d').click()",
                                             shell::ScriptWorld::Page);
    ASSERT_TRUE(harness.run_until([&] { return save_dialog() != nullptr; }));
    dialog = save_dialog();
    ASSERT_TRUE(gtk_file_chooser_set_current_folder(dialog, chosen.c_str()));
    gtk_file_chooser_set_current_name(dialog, "kept.deb");
    const fs::path kept = chosen / "kept.deb";
    // The dialog takes the folder in once it has looked at it; a user could not press Save
    // before that either.
    ASSERT_TRUE(harness.run_until([&] {
        gchar* path = gtk_file_chooser_get_filename(dialog);
        const bool ready = path && kept == path;
        g_free(path);
        return ready;
    }));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(harness.run_until([&] { return read_file(kept) == file_bytes; }))
        << ::testing::PrintToString(files_under(root));
    EXPECT_EQ(files_under(chosen), std::vector<std::string>{kept.string()});
    EXPECT_EQ(files_under(home), std::vector<std::string>{});
    EXPECT_EQ(harness.log_lines, std::vector<std::string>{});
}

TEST_F(PageDownloads, APanelPageAsksToo) {
    ShellHarness harness;
    START_OR_SKIP(harness);
    const std::string panel = "https://" + std::string(settings::panel_host) + "/app/terminal";
    ASSERT_TRUE(harness.shell().create_window(test_window("main", "about:blank")));
    ASSERT_TRUE(harness.shell().engine().load_html("main", blob_page(), panel));
    ASSERT_TRUE(harness.run_until([&] { return save_dialog() != nullptr; }));
    gtk_dialog_response(GTK_DIALOG(save_dialog()), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(harness.run_until([&] { return save_dialog() == nullptr; }));
    EXPECT_EQ(files_under(home), std::vector<std::string>{});
}

} // namespace
} // namespace tovik::testing
