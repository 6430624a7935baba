#include "main/boot_language.h"
#include "main/js_literal.h"
#include "main/setup_hook.h"
#include "main/startup.h"
#include "manifest/editions.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tovik::app {
namespace {

constexpr std::string_view panel = "https://app.tovik.io/app/terminal?standalone=1&sv=1.0.0.5";

TEST(Startup, StartAddressIsTheFirstArgumentOnlyWhenHttpsOnThePanelHost) {
    struct Row {
        std::vector<std::string> args;
        std::string_view expected;
    };
    const Row rows[] = {
        {{"app"}, panel},
        {{"app", "https://app.tovik.io:8443/app/file-manager?x=1"},
         "https://app.tovik.io:8443/app/file-manager?x=1"},
        {{"app", "HTTPS://APP.TOVIK.IO/app/terminal"}, "HTTPS://APP.TOVIK.IO/app/terminal"},
        {{"app", "http://app.tovik.io/app/terminal"}, panel},
        {{"app", "https://other.tovik.io/app/terminal"}, panel},
        {{"app", "app.tovik.io/app/terminal"}, panel},
        {{"app", "--tovik-signin-state=1"}, panel},
        {{"app", "not an address", "https://app.tovik.io/x"}, panel},
        {{"app", "https://user:pw@app.tovik.io/x#y"}, "https://user:pw@app.tovik.io/x#y"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.back());
        EXPECT_EQ(choose_start_address(row.args, panel), row.expected);
    }
}

TEST(Startup, BootLanguageFromTheInstallerValue) {
    struct Row {
        std::string_view output;
        std::string_view language;
    };
    const Row rows[] = {
        {"\r\nHKEY_CURRENT_USER\\Software\\tovik\\Tovik-terminal\r\n    Installer Language    "
         "REG_SZ    1065\r\n\r\n",
         "fa"},
        {"... REG_SZ 1033", "en"},
        {"... REG_SZ 1025", "ar"},
        {"... REG_SZ 2052", ""},
        {"... REG_SZ 3081", "en"}, // English (Australia): the primary language counts
        {"... REG_SZ +1065", "fa"},
        {"... REG_SZ 4294968361", ""}, // does not fit 32 bits
        {"... REG_SZ 0x429", ""},
        {"ERROR: The system was unable to find the specified registry key or value.", ""},
        {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.output));
        EXPECT_EQ(boot_language_from_query(row.output), row.language);
    }
    EXPECT_EQ(installer_language_key("io.tovik.desktop.terminal", "Tovik-terminal"),
              "HKCU\\Software\\tovik\\Tovik-terminal");
    EXPECT_EQ(installer_language_key("tovik", "Tovik-terminal"), "");
}

TEST(Startup, BootLanguageIsReadFromTheRegistryFile) {
    char folder[] = "/tmp/tovik-registry-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string config = folder;
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(read_boot_language("io.tovik.desktop.terminal", "Tovik-terminal"), "");
    std::system(("mkdir -p " + config + "/tovik").c_str());
    FILE* file = std::fopen((config + "/tovik/registry").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("[HKEY_CURRENT_USER\\Software\\tovik\\Tovik-terminal]\nInstaller Language=1065\n",
               file);
    std::fclose(file);
    EXPECT_EQ(read_boot_language("io.tovik.desktop.terminal", "Tovik-terminal"), "fa");
    EXPECT_EQ(read_boot_language("io.other.desktop.terminal", "Tovik-terminal"), "");
    std::system(("rm -rf " + config).c_str());
}

TEST(Startup, StringLiteralsStayValidJavaScript) {
    struct Row {
        std::string_view text;
        std::string_view literal;
    };
    const Row rows[] = {
        {"plain", R"("plain")"},
        {R"(a"b)", R"("a\"b")"},
        {R"(a\b)", R"("a\\b")"},
        {"a\nb\r\tc", R"("a\nb\r\tc")"},
        {"</script>", R"("\u003c/script>")"},
        {std::string_view("\0"
                          "1",
                          2),
         R"("\u00001")"}, // not "\01", an octal escape
        {"\x01\x7f", R"("\u{1}\u{7f}")"},
        {"\u2028", R"("\u{2028}")"},
        {"پایانه", "\"پایانه\""},
        {"https://app.tovik.io/?q=\"x\"&y=\\", R"("https://app.tovik.io/?q=\"x\"&y=\\")"},
        {"\xff", R"("\u{fffd}")"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.literal));
        EXPECT_EQ(js_string_literal(row.text), row.literal);
    }
}

TEST(Startup, PageScriptsCarryTheStartAddressAndLanguage) {
    auto scripts =
        page_scripts(manifest::editions::terminal, "https://app.tovik.io/a\"b", "fa", "/*bridge*/");
    EXPECT_EQ(scripts.splash,
              "window.__TK_LANG=\"fa\";window.__TK_NAMES={fa:\"پایانه\",en:\"Terminal\"};");
    EXPECT_EQ(scripts.main, "window.__TK_PANEL_URL=\"https://app.tovik.io/a\\\"b\";\n"
                            "window.__TK_BOOT_LANG=\"fa\";\n/*bridge*/");
    EXPECT_EQ(page_scripts(manifest::editions::remote_desktop, panel, "", "").splash,
              "window.__TK_LANG=\"\";window.__TK_NAMES={fa:\"میز کار از راه دور\",en:\"Remote "
              "Desktop\"};");
}

TEST(Startup, TitleAndEnvironment) {
    const auto& terminal = manifest::editions::terminal;
    EXPECT_EQ(app_title(terminal, 0x29), "پایانه");
    EXPECT_EQ(app_title(terminal, 0x09), "Terminal");
    EXPECT_EQ(app_title(terminal, 0x01), "Terminal");
    EXPECT_EQ(app_title(manifest::editions::file_manager, 0x29), "مدیر فایل");
    EXPECT_EQ(app_title(manifest::editions::system_monitor, 0x09), "System Monitor");

    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "", 1);
    ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
    ASSERT_TRUE(prepare_webkit_environment());
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "");
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "1");
}

} // namespace
} // namespace tovik::app
