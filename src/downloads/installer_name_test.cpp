/*
 * Runs installer_file_name over a table of proposed names and compares the cleaned name or the
 * error text.
 */
#include "downloads/installer_name.h"

#include <gtest/gtest.h>

#include <string>

namespace tovik::downloads {
namespace {

struct NameCase {
    std::string proposed;
    std::string expected; // the cleaned name, or the error text
    bool ok;
};

TEST(InstallerNameTest, CleansOrRefusesByTheTable) {
    // The stem puts one name exactly on the limit; another "a" in front makes 129 bytes, which is
    // refused as a bad name although its ending is accepted.
    const std::string long_stem(124, 'a'); // 124 + ".exe" = 128 bytes
    // The cases cover both kinds of slash, outer dots, bytes that are dropped and the ending.
    // "setup.exe.txt" shows that only the last ending counts.
    const NameCase cases[] = {
        {"C:\\Downloads\\My Setup 2.EXE", "MySetup2.EXE", true},
        {"../../etc/evil.deb", "evil.deb", true},
        {"/abs/path/tool.AppImage", "tool.AppImage", true},
        {"relative/dir\\mixed/Setup.MSI", "Setup.MSI", true},
        {"tool.deb.", "tool.deb", true},
        {"..hidden.deb..", "hidden.deb", true},
        {"under_score-1.2.exe", "under_score-1.2.exe", true},
        {"archive.tar.gz", "unsupported installer kind", false},
        {"\xd8\xaa\xd8\xa7\xd9\x88\xdb\x8c\xda\xa9.exe", "unsupported installer kind", false},
        {"setup.exe.txt", "unsupported installer kind", false},
        {"folder/", "bad installer name", false},
        {"folder\\", "bad installer name", false},
        {"...", "bad installer name", false},
        {". * ? .", "bad installer name", false},
        {"", "bad installer name", false},
        {long_stem + ".exe", long_stem + ".exe", true},
        {"a" + long_stem + ".exe", "bad installer name", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proposed);
        auto cleaned = installer_file_name(c.proposed);
        // Has to stop the test on a mismatch, since the next line reads the value or the error
        // according to c.ok.
        ASSERT_EQ(cleaned.ok(), c.ok);
        EXPECT_EQ(c.ok ? *cleaned : cleaned.error().text(), c.expected);
    }
}

} // namespace
} // namespace tovik::downloads
