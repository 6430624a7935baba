/*
 * Tests both sources of the installed programs list. The script side is a table of output texts
 * and the JSON they must become, along with a check that key parts of the query are present. The
 * desktop side writes entries into a scratch user folder and a scratch system folder, points the
 * XDG variables at them and compares the whole list, including its order.
 */
#include "dolmek/installed_apps.h"

#include "platform/installers/testing/signing_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tovik::dolmek {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(InstalledAppsTest, ScriptOutputByTheTable) {
    // The members stand in alphabetical order because dump() writes an object's keys sorted, and
    // the results are compared as text.
    const std::string app =
        R"({"icon":"\"C:\\Program Files\\Tovik\\tovik.exe\",0","key":"Tovik","location":"","name":"Tovik","version":"2.0"})";
    struct Case {
        std::string what, output, expected;
    };
    // Input that is valid JSON but neither a list nor an object, such as a string or null, gives
    // an empty list just as broken text does. Inside a list, though, such values are passed on
    // unchanged. An icon without a folder still adds the location member, as an empty string.
    const Case cases[] = {
        {"empty list", "[]", "[]"},
        {"nothing at all", "", "[]"},
        {"not JSON", "Get-ItemProperty : error", "[]"},
        {"a string", "\"tovik\"", "[]"},
        {"null", "null", "[]"},
        {"byte-order marks and a line break", "\xEF\xBB\xBF\xEF\xBB\xBF[]\r\n", "[]"},
        {"a lone object, location from its quoted icon", app,
         R"([{"icon":"\"C:\\Program Files\\Tovik\\tovik.exe\",0","key":"Tovik","location":"C:\\Program Files\\Tovik","name":"Tovik","version":"2.0"}])"},
        {"an unquoted icon", R"([{"icon":"C:\\Tovik\\t.exe,0","location":""}])",
         R"([{"icon":"C:\\Tovik\\t.exe,0","location":"C:\\Tovik"}])"},
        {"a location set stays", R"([{"icon":"D:\\x\\y.exe","location":"C:\\Tovik"}])",
         R"([{"icon":"D:\\x\\y.exe","location":"C:\\Tovik"}])"},
        {"both empty", R"([{"icon":"","location":""}])", R"([{"icon":"","location":""}])"},
        {"an icon without a folder", R"([{"icon":"tovik.exe"}])",
         R"([{"icon":"tovik.exe","location":""}])"},
        {"elements that are not objects pass", R"([1,"x",null])", R"([1,"x",null])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(installed_apps_from_output(c.output).dump(), c.expected);
    }
}

TEST(InstalledAppsTest, TheScriptStaysAsTheWindowsEditionRunsIt) {
    EXPECT_NE(installed_apps_script.find(
                  "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*"),
              std::string_view::npos);
    EXPECT_NE(installed_apps_script.find("ConvertTo-Json"), std::string_view::npos);
}

// Sets the XDG data folders for one test and restores them.
class XdgData {
  public:
    XdgData(const std::string& home, const std::string& dirs) {
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            const char* value = std::getenv(name);
            // Copies the value, since the pointer from getenv may not outlive the setenv calls
            // below. A variable that was unset is kept apart from one that was empty.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_DIRS", dirs.c_str(), 1);
    }
    // A variable that was unset before is removed again, not left behind as an empty string.
    ~XdgData() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(InstalledAppsTest, ListsTheProductsDesktopEntries) {
    platform::testing::ScratchDir scratch;
    const std::string user = scratch.path() + "/user";
    const std::string system = scratch.path() + "/system";
    fs::create_directories(user + "/applications/sub");
    fs::create_directories(system + "/applications");
    using platform::testing::write_file;
    // Expected to list version 2.1.0 from X-Tovik-Version, not the 1.5 of Version, and the plain
    // Name. With no Path, the location comes from the program in Exec.
    write_file(user + "/applications/io.tovik.Terminal.desktop",
               "[Desktop Entry]\nType=Application\nVersion=1.5\nName=Tovik Terminal\n"
               "Name[de]=Tovik Terminal DE\nIcon=io.tovik.Terminal\nX-Tovik-Version=2.1.0\n"
               "Exec=/opt/Tovik/terminal/tovik-terminal %U\n");
    // The subfolder becomes part of the key, sub-files.desktop. Only the name identifies the
    // product here, and Path gives the location directly.
    write_file(user + "/applications/sub/files.desktop",
               "[Desktop Entry]\nType=Application\nName=\xd8\xaa\xd8\xa7\xd9\x88\xdb\x8c\xda\xa9 "
               "files\nExec=files\nPath=/opt/files\nIcon=/opt/files/icon.png\n");
    write_file(user + "/applications/other.desktop",
               "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other\n");
    // Its name would match, so only Hidden keeps it off the list; likewise the next one is left
    // out for its Type.
    write_file(user + "/applications/gone.desktop",
               "[Desktop Entry]\nType=Application\nName=Tovik Gone\nExec=gone\nHidden=true\n");
    write_file(user + "/applications/link.desktop",
               "[Desktop Entry]\nType=Link\nName=Tovik site\nURL=https://tovik.io\n");
    // Has the same ID as the user's entry, which comes first and hides it.
    write_file(
        system + "/applications/io.tovik.Terminal.desktop",
        "[Desktop Entry]\nType=Application\nName=Tovik Terminal (system)\nExec=/usr/bin/x\n");
    // Found by its command alone, in capitals; TryExec gives the location /usr/lib/TOVIK.
    write_file(system + "/applications/monitor.desktop",
               "[Desktop Entry]\nType=Application\nName=Monitor\nExec=\"/usr/lib/TOVIK/monitor\"\n"
               "TryExec=/usr/lib/TOVIK/monitor\n");

    // The user's folder comes before the system's, which fixes the order of the expected list. The
    // relative folder must add nothing.
    XdgData xdg(user, system + ":relative/ignored");
    const json expected = json::parse(R"([
        {"icon":"io.tovik.Terminal","key":"io.tovik.Terminal.desktop","location":"/opt/Tovik/terminal","name":"Tovik Terminal","version":"2.1.0"},
        {"icon":"/opt/files/icon.png","key":"sub-files.desktop","location":"/opt/files","name":"\u062a\u0627\u0648\u06cc\u06a9 files","version":""},
        {"icon":"","key":"monitor.desktop","location":"/usr/lib/TOVIK","name":"Monitor","version":""}
    ])");
    EXPECT_EQ(list_installed_apps().dump(), expected.dump());
}

} // namespace
} // namespace tovik::dolmek
