#include "dolmek/store_install.h"

#include "downloads/testing/base64_encode.h"
#include "downloads/testing/scratch_tmpdir.h"
#include "platform/installers/installer_signature.h"
#include "platform/installers/testing/signing_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace tovik::dolmek {
namespace {

namespace fs = std::filesystem;
using platform::testing::read_file;
using platform::testing::SigningKey;
using platform::testing::write_file;

// pkcon cannot install anything here; this stand-in records what it was asked and answers
// with the exit the test chose, or dies of the signal it chose.
constexpr const char* fake_pkcon = R"(#!/bin/sh
for argument in "$@"; do printf '%s\n' "$argument"; done > "$FAKE_PKCON_LOG"
cat "$4" > "$FAKE_PKCON_LOG.package"
if [ -n "$FAKE_PKCON_SIGNAL" ]; then kill -"$FAKE_PKCON_SIGNAL" $$; fi
exit "$FAKE_PKCON_EXIT"
)";

class StoreInstallTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { publisher = std::make_unique<SigningKey>("publisher"); }
    static void TearDownTestSuite() { publisher.reset(); }

    void SetUp() override {
        ASSERT_TRUE(publisher->ok());
        fs::create_directory(fixtures.path() + "/bin");
        write_file(fixtures.path() + "/bin/pkcon", fake_pkcon);
        fs::permissions(fixtures.path() + "/bin/pkcon", fs::perms::owner_all);
        log = fixtures.path() + "/pkcon.log";
        if (const char* path = std::getenv("PATH"))
            saved_path = path;
        ::setenv("PATH", (fixtures.path() + "/bin:/usr/bin:/bin").c_str(), 1);
        ::setenv("FAKE_PKCON_LOG", log.c_str(), 1);
        ::setenv("FAKE_PKCON_EXIT", "0", 1);
        ::unsetenv("FAKE_PKCON_SIGNAL");
        deb = platform::testing::make_deb(fixtures.path(), "tovik-files", publisher.get());
        ASSERT_FALSE(deb.empty());
    }
    void TearDown() override {
        ::setenv("PATH", saved_path.c_str(), 1);
        for (const char* name : {"FAKE_PKCON_LOG", "FAKE_PKCON_EXIT", "FAKE_PKCON_SIGNAL"})
            ::unsetenv(name);
    }

    std::string download(const std::string& file, const std::string& name) {
        auto path = downloads::begin_download(slot, downloads::store_folder_name, name,
                                              fs::file_size(file));
        EXPECT_TRUE(path.ok());
        EXPECT_TRUE(
            downloads::append_chunk(slot, downloads::testing::encode_base64(read_file(file))).ok());
        return path.ok() ? *path : std::string();
    }
    Result<nlohmann::json> install() {
        TRY_ASSIGN(auto taken, take_store_download(slot));
        installed_from = taken.path;
        return run_store_installer(taken.path, publisher->publisher_key());
    }

    static inline std::unique_ptr<SigningKey> publisher;
    downloads::testing::ScratchTmpdir tmp;
    platform::testing::ScratchDir fixtures;
    downloads::StoreSlot slot;
    std::string saved_path, log, deb, installed_from;
};

TEST_F(StoreInstallTest, APackageGoesToPackageKitAndItsExitCodeIsTheAnswer) {
    struct Case {
        const char* exit;
        const char* signal;
        std::int64_t answer;
    };
    const Case cases[] = {
        {"0", "", 0}, {"3", "", 3}, {"0", "TERM", 128 + 15}, {"0", "KILL", 128 + 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("exit ") + c.exit + " signal " + c.signal);
        ::setenv("FAKE_PKCON_EXIT", c.exit, 1);
        ::setenv("FAKE_PKCON_SIGNAL", c.signal, 1);
        const std::string path = download(deb, "tovik-files_1.0_all.deb");
        auto answer = install();
        ASSERT_TRUE(answer.ok()) << answer.error().text();
        EXPECT_EQ(answer->dump(), nlohmann::json({{"exit", c.answer}}).dump());
        EXPECT_EQ(read_file(log),
                  "--noninteractive\n--allow-untrusted\ninstall-local\n" + installed_from + "\n");
        EXPECT_EQ(fs::path(installed_from).filename(), fs::path(path).filename());
        EXPECT_EQ(read_file(log + ".package"), read_file(deb));
        EXPECT_FALSE(fs::exists(path)) << "the installer is deleted after its run";
        EXPECT_FALSE(fs::exists(fs::path(installed_from).parent_path()))
            << "and the folder it was moved into";
        EXPECT_TRUE(fs::exists(fs::path(path).parent_path())) << "the store's folder stays";
        EXPECT_FALSE(downloads::peek_download(slot).ok()) << "the slot was emptied";
        fs::remove(log);
    }
}

// The page may begin its next download, even of the same name, while an install runs: the file
// being checked and installed is no longer at that name, so nothing can refill it unchecked.
TEST_F(StoreInstallTest, ABeginOfTheSameNameDuringAnInstallTouchesNeitherFile) {
    const std::string other =
        platform::testing::make_deb(fixtures.path(), "other", publisher.get());
    ASSERT_FALSE(other.empty());
    const std::string path = download(deb, "tovik.deb");
    auto taken = take_store_download(slot);
    ASSERT_TRUE(taken.ok()) << taken.error().text();
    EXPECT_EQ(download(other, "tovik.deb"), path);

    auto answer = run_store_installer(taken->path, publisher->publisher_key());
    ASSERT_TRUE(answer.ok()) << answer.error().text();
    EXPECT_EQ(read_file(log + ".package"), read_file(deb)) << "the checked package was installed";
    EXPECT_EQ(read_file(path), read_file(other)) << "the next download is untouched";
    auto next = downloads::peek_download(slot);
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(next->received, fs::file_size(other));
}

TEST_F(StoreInstallTest, RefusedAndIncompleteDownloadsAreDeletedUnrun) {
    const std::string plain = platform::testing::make_deb(fixtures.path(), "plain", nullptr);
    ASSERT_FALSE(plain.empty());
    struct Case {
        std::string what, file, name;
        std::string expected;
    };
    const Case cases[] = {
        {"not signed", plain, "plain.deb", std::string(platform::not_signed_text)},
        {"a Windows installer", deb, "Setup.exe", std::string(platform::windows_installer_text)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = download(c.file, c.name);
        auto refused = install();
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().text(), c.expected);
        EXPECT_FALSE(fs::exists(path));
        EXPECT_FALSE(fs::exists(installed_from));
    }

    // One byte short of what was received.
    const std::string path = download(deb, "tovik.deb");
    fs::resize_file(path, fs::file_size(path) - 1);
    EXPECT_EQ(install().error().text(), "incomplete download");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(install().error().text(), "no download in progress");

    // Announced more than arrived.
    auto begun = downloads::begin_download(slot, downloads::store_folder_name, "tovik.deb",
                                           fs::file_size(deb) + 10);
    ASSERT_TRUE(begun.ok());
    ASSERT_TRUE(
        downloads::append_chunk(slot, downloads::testing::encode_base64(read_file(deb))).ok());
    EXPECT_EQ(install().error().text(), "incomplete download");
    EXPECT_FALSE(fs::exists(*begun));

    // Nothing received at all.
    ASSERT_TRUE(
        downloads::begin_download(slot, downloads::store_folder_name, "tovik.deb", std::nullopt)
            .ok());
    EXPECT_EQ(install().error().text(), "incomplete download");
    EXPECT_FALSE(fs::exists(log)) << "pkcon never ran";
    EXPECT_TRUE(fs::is_empty(fs::path(path).parent_path())) << "nothing is left behind";
}

TEST_F(StoreInstallTest, AnAppImageHasNoSilentInstallerHere) {
    const std::string app = platform::testing::make_signed_elf(
        fixtures.path(), TOVIK_MARKER_INSTALLER, "Tovik.AppImage", publisher.get());
    ASSERT_FALSE(app.empty());
    const std::string path = download(app, "Tovik.AppImage");
    auto failed = install();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(), "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(path)) << "the name is free for the next download";
    EXPECT_EQ(read_file(installed_from), read_file(app))
        << "kept, as when the installer cannot start";
}

} // namespace
} // namespace tovik::dolmek
