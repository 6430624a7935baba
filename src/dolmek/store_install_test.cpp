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

// The package installer as the tests see it: it records what it was handed and answers what the
// test chose. PackageKit itself is tested with the real client library in the installers layer.
struct Installed {
    std::string path, bytes;
};

class StoreInstallTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { publisher = std::make_unique<SigningKey>("publisher"); }
    static void TearDownTestSuite() { publisher.reset(); }

    void SetUp() override {
        ASSERT_TRUE(publisher->ok());
        deb = platform::testing::make_deb(fixtures.path(), "tovik-files", publisher.get());
        ASSERT_FALSE(deb.empty());
    }

    std::string download(const std::string& file, const std::string& name) {
        auto path = downloads::begin_download(slot, downloads::store_folder_name, name,
                                              fs::file_size(file));
        EXPECT_TRUE(path.ok());
        EXPECT_TRUE(
            downloads::append_chunk(slot, downloads::testing::encode_base64(read_file(file))).ok());
        return path.ok() ? *path : std::string();
    }
    // Installs through `answer`, which stands in for PackageKit.
    Result<nlohmann::json> install(Result<std::int64_t> answer = std::int64_t{0}) {
        TRY_ASSIGN(auto taken, take_store_download(slot));
        installed_from = taken.path;
        return run_store_installer(taken.path, publisher->publisher_key(),
                                   [&](const std::string& path) {
                                       installed.push_back({path, read_file(path)});
                                       return answer;
                                   });
    }

    static inline std::unique_ptr<SigningKey> publisher;
    downloads::testing::ScratchTmpdir tmp;
    platform::testing::ScratchDir fixtures;
    downloads::StoreSlot slot;
    std::string deb, installed_from;
    std::vector<Installed> installed;
};

TEST_F(StoreInstallTest, APackageGoesToPackageKitAndItsExitCodeIsTheAnswer) {
    for (const std::int64_t code : {std::int64_t{0}, std::int64_t{2}, std::int64_t{-5}}) {
        SCOPED_TRACE(code);
        installed.clear();
        const std::string path = download(deb, "tovik-files_1.0_all.deb");
        auto answer = install(code);
        ASSERT_TRUE(answer.ok()) << answer.error().text();
        EXPECT_EQ(answer->dump(), nlohmann::json({{"exit", code}}).dump());
        ASSERT_EQ(installed.size(), 1u);
        EXPECT_EQ(installed[0].path, installed_from);
        EXPECT_EQ(installed[0].bytes, read_file(deb));
        EXPECT_EQ(fs::path(installed_from).filename(), fs::path(path).filename());
        EXPECT_FALSE(fs::exists(path)) << "the installer is deleted after its run";
        EXPECT_FALSE(fs::exists(fs::path(installed_from).parent_path()))
            << "and the folder it was moved into";
        EXPECT_TRUE(fs::exists(fs::path(path).parent_path())) << "the store's folder stays";
        EXPECT_FALSE(downloads::peek_download(slot).ok()) << "the slot was emptied";
    }
}

// Installing could not start: the error is the answer and the file stays where it was moved.
TEST_F(StoreInstallTest, AnInstallerThatCannotStartKeepsTheFile) {
    download(deb, "tovik.deb");
    auto failed = install(Error::message("Could not connect: No such file or directory"));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(), "Could not connect: No such file or directory");
    EXPECT_EQ(read_file(installed_from), read_file(deb));
}

// With PackageKit out of reach (the real client library, a system bus that is not there), the
// page must not hear that the program was installed.
TEST_F(StoreInstallTest, PackageKitOutOfReachIsNoInstall) {
    const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string saved = old ? old : "";
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + fixtures.path() + "/no-bus").c_str(), 1);
    download(deb, "tovik.deb");
    auto taken = take_store_download(slot);
    ASSERT_TRUE(taken.ok()) << taken.error().text();
    auto failed = run_store_installer(taken->path, publisher->publisher_key());
    if (old)
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1);
    else
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    ASSERT_FALSE(failed.ok()) << failed->dump();
    EXPECT_EQ(failed.error().text(), "Could not connect: No such file or directory");
    EXPECT_EQ(read_file(taken->path), read_file(deb)) << "kept, as when the installer cannot start";
}

// Something throws while the installer runs: the exception goes on to the runtime, which answers
// the page, and nothing of the install is left behind.
TEST_F(StoreInstallTest, AnInstallThatThrowsLeavesNothingBehind) {
    const std::string path = download(deb, "tovik.deb");
    auto taken = take_store_download(slot);
    ASSERT_TRUE(taken.ok()) << taken.error().text();
    EXPECT_THROW(run_store_installer(taken->path, publisher->publisher_key(),
                                     [](const std::string&) -> Result<std::int64_t> {
                                         throw std::runtime_error("installer gone");
                                     }),
                 std::runtime_error);
    EXPECT_FALSE(fs::exists(taken->path));
    EXPECT_FALSE(fs::exists(fs::path(taken->path).parent_path()));
    EXPECT_TRUE(fs::is_empty(fs::path(path).parent_path()));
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

    auto answer = run_store_installer(taken->path, publisher->publisher_key(),
                                      [&](const std::string& at) -> Result<std::int64_t> {
                                          installed.push_back({at, read_file(at)});
                                          return 0;
                                      });
    ASSERT_TRUE(answer.ok()) << answer.error().text();
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0].bytes, read_file(deb)) << "the checked package was installed";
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
    EXPECT_TRUE(installed.empty()) << "nothing was installed";
    EXPECT_TRUE(fs::is_empty(fs::path(path).parent_path())) << "nothing is left behind";
}

// A signed AppImage is of a kind the store cannot install here: refused like a start that
// fails, but deleted, as nothing will ever run it.
TEST_F(StoreInstallTest, AnAppImageHasNoSilentInstallerHere) {
    const std::string app = platform::testing::make_signed_elf(
        fixtures.path(), TOVIK_MARKER_INSTALLER, "Tovik.AppImage", publisher.get());
    ASSERT_FALSE(app.empty());
    const std::string path = download(app, "Tovik.AppImage");
    auto failed = install();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(), "No such file or directory (os error 2)");
    EXPECT_TRUE(installed.empty());
    EXPECT_FALSE(fs::exists(installed_from));
    EXPECT_FALSE(fs::exists(fs::path(installed_from).parent_path()));
    EXPECT_TRUE(fs::is_empty(fs::path(path).parent_path())) << "nothing is left behind";
}

} // namespace
} // namespace tovik::dolmek
