/*
 * Runs update_install against installers that are really signed and started, and watches its
 * answer, a marker file written by the started program, and the exit code asked for afterwards. A
 * test makes an installer, feeds it through begin_download and append_chunk into the fixture's
 * slot, and then installs from that slot with a key. The exit request comes later from another
 * thread through a promise, so a test whose install succeeds waits for that promise before it
 * ends. The tests for refusals look instead for what must not have happened.
 */
#include "downloads/self_update.h"

#include "downloads/testing/base64_encode.h"
#include "downloads/testing/scratch_tmpdir.h"
#include "platform/installers/installer_signature.h"
#include "platform/installers/testing/signing_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

namespace tovik::downloads {
namespace {

namespace fs = std::filesystem;
using platform::testing::SigningKey;

// Waits for something another process does, with a guard against a hang, never a deadline.
bool eventually(const std::function<bool()>& condition) {
    // A thousand tries 20 ms apart give up after about 20 seconds; a condition that holds ends the
    // wait at once, so only a failing test pays the full time.
    for (int i = 0; i < 1000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Each test gets a fresh slot, promise and scratch folders, while the two signing keys are made
// once and shared by the whole suite. A stranger's signature is sound in itself but made with a
// key other than the publisher's.
class SelfUpdateTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        publisher = std::make_unique<SigningKey>("publisher");
        stranger = std::make_unique<SigningKey>("stranger");
    }
    static void TearDownTestSuite() {
        publisher.reset();
        stranger.reset();
    }
    void SetUp() override {
        // A failed ASSERT in SetUp skips the test body, so no test runs with a key that is not
        // usable.
        ASSERT_TRUE(publisher->ok() && stranger->ok());
        // The path goes into this process's environment, which started programs inherit; the
        // xdg-open script further down learns from it where to write.
        marker = fixtures.path() + "/marker";
        ::setenv("TOVIK_TEST_MARKER", marker.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("TOVIK_TEST_MARKER"); }

    // The installer as a page streams it: begin, then chunks of at most `chunk` bytes.
    std::string stream(const std::string& file, const std::string& name,
                       std::optional<std::uint64_t> total, std::size_t chunk = 1000) {
        // Gives the path begin_download chose, or an empty string when it refused. Each chunk is
        // encoded by itself: 1000 bytes are 333 groups of three and one byte over, so a full chunk
        // ends in "==" and has to be decoded on its own, not joined to the next as text.
        auto path = begin_download(slot, update_folder_name, name, total);
        EXPECT_TRUE(path.ok());
        const std::string bytes = platform::testing::read_file(file);
        for (std::size_t at = 0; at < bytes.size(); at += chunk)
            EXPECT_TRUE(append_chunk(slot, testing::encode_base64(bytes.substr(at, chunk))).ok());
        return path.ok() ? *path : std::string();
    }

    // The callback holds a pointer to the fixture and is called from the exit thread, so the
    // fixture must outlive the exit of every install that succeeds.
    std::function<void(int)> exit_recorder() {
        return [this](int code) { exit_code.set_value(code); };
    }

    static inline std::unique_ptr<SigningKey> publisher;
    static inline std::unique_ptr<SigningKey> stranger;
    // Declared before the slot, so TMPDIR already names the scratch folder when the slot is built
    // and still does when the slot is destroyed.
    testing::ScratchTmpdir tmp;
    platform::testing::ScratchDir fixtures;
    std::string marker;
    UpdateSlot slot;
    // Takes one value and hands out one future: a second exit request in the same test would throw
    // std::future_error instead of passing unnoticed.
    std::promise<int> exit_code;
};

TEST_F(SelfUpdateTest, ASignedAppImageStartsFromItsDescriptorAndTheExitFollows) {
    const std::string app = platform::testing::make_signed_elf(
        fixtures.path(), TOVIK_MARKER_INSTALLER, "Tovik-2.0.AppImage", publisher.get());
    ASSERT_FALSE(app.empty());
    const std::string path = stream(app, "Tovik-2.0.AppImage", fs::file_size(app));

    auto started = update_install(slot, publisher->publisher_key(), exit_recorder());
    ASSERT_TRUE(started.ok()) << started.error().text();
    EXPECT_EQ(*started, path);
    ASSERT_TRUE(eventually([&] { return fs::exists(marker); }));
    // The program sees the download's path as its own name and gets no arguments, although it runs
    // from a descriptor.
    EXPECT_EQ(platform::testing::read_file(marker), "started as " + path + " with 0 arguments\n");
    // With the first marker gone, a second start would show itself by writing a new one.
    fs::remove(marker);

    // Within the exit's delay a second install starts nothing and answers the same path.
    auto again = update_install(slot, publisher->publisher_key(), exit_recorder());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, path);

    auto exit = exit_code.get_future();
    // Blocks until the exit thread has made its request, which also gives a wrongly started second
    // installer the rest of the delay to write its marker before the next check.
    EXPECT_EQ(exit.get(), 0);
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(fs::exists(path)) << "update files are never deleted";
    auto kept = peek_download(slot);
    ASSERT_TRUE(kept.ok()) << "the slot keeps its download";
}

// The four cases share one slot and one file name, so the test also shows that a refused install
// leaves the slot open to a new begin, unlike one that has started.
TEST_F(SelfUpdateTest, RefusalsStartNothingAndKeepTheDownload) {
    const std::string good = platform::testing::make_signed_elf(
        fixtures.path(), TOVIK_MARKER_INSTALLER, "Tovik.AppImage", publisher.get());
    // The installers all have the same file name, so the later two get folders of their own and do
    // not meet the first.
    fs::create_directory(fixtures.path() + "/s");
    const std::string foreign = platform::testing::make_signed_elf(
        fixtures.path() + "/s", TOVIK_MARKER_INSTALLER, "Tovik.AppImage", stranger.get());
    fs::create_directory(fixtures.path() + "/u");
    const std::string plain = platform::testing::make_signed_elf(
        fixtures.path() + "/u", TOVIK_MARKER_INSTALLER, "Tovik.AppImage", nullptr);
    ASSERT_FALSE(good.empty() || foreign.empty() || plain.empty());
    std::string flipped = platform::testing::read_file(good);
    // Changes one bit and keeps the length, so the size checks have nothing to object to and the
    // signature check must find it.
    flipped[300] = static_cast<char>(flipped[300] ^ 0x20);
    platform::testing::write_file(fixtures.path() + "/flipped", flipped);

    const platform::PublisherKey no_key;
    // The key is borrowed: it points into the suite's publisher or at no_key above, and both
    // outlive the table.
    struct Case {
        std::string what, file;
        const platform::PublisherKey* key;
        std::string expected;
    };
    const Case cases[] = {
        {"signed by another key", foreign, &publisher->publisher_key(),
         std::string(platform::signature_not_valid_text)},
        {"one byte flipped", fixtures.path() + "/flipped", &publisher->publisher_key(),
         std::string(platform::signature_not_valid_text)},
        {"not signed", plain, &publisher->publisher_key(), std::string(platform::not_signed_text)},
        {"a build without a key", good, &no_key, std::string(platform::no_publisher_key_text)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = stream(c.file, "Tovik.AppImage", std::nullopt);
        auto refused = update_install(slot, *c.key, exit_recorder());
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().text(), c.expected);
        EXPECT_TRUE(fs::exists(path));
        EXPECT_TRUE(peek_download(slot).ok());
    }
    // Had any of them started, its marker would be there by now: the checks run before the
    // start, and a started installer writes its marker at once.
    EXPECT_FALSE(slot.started_installer());
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(SelfUpdateTest, SizeChecksComeFirst) {
    const std::string good = platform::testing::make_signed_elf(
        fixtures.path(), TOVIK_MARKER_INSTALLER, "Tovik.AppImage", publisher.get());
    ASSERT_FALSE(good.empty());
    const auto key = publisher->publisher_key();

    auto none = update_install(slot, key, exit_recorder());
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().text(), "no download in progress");

    // A download that has begun but received no bytes is refused even though no total was
    // announced that it could fall short of.
    ASSERT_TRUE(begin_download(slot, update_folder_name, "Tovik.AppImage", std::nullopt).ok());
    EXPECT_EQ(update_install(slot, key, exit_recorder()).error().text(), "incomplete download");

    stream(good, "Tovik.AppImage", fs::file_size(good) + 1); // one byte short of its total
    EXPECT_EQ(update_install(slot, key, exit_recorder()).error().text(), "size mismatch");

    // Without a total, the file is held against the bytes that came in as chunks. The text
    // appended here bypasses append_chunk, so the file is 22 bytes longer than the slot's count.
    const std::string path = stream(good, "Tovik.AppImage", std::nullopt);
    { std::ofstream(path, std::ios::app) << "more than was received"; }
    EXPECT_EQ(update_install(slot, key, exit_recorder()).error().text(), "incomplete download");

    // A file that has vanished gets the same answer as one of the wrong length.
    fs::remove(path);
    EXPECT_EQ(update_install(slot, key, exit_recorder()).error().text(), "incomplete download");
    EXPECT_FALSE(fs::exists(marker));
}

// A .deb goes to xdg-open, which cannot be found while PATH names only a folder that does not
// exist; the expected text is the system's message for that.
TEST_F(SelfUpdateTest, AnInstallerThatCannotStartLeavesEverythingAsItWas) {
    const std::string deb = platform::testing::make_deb(fixtures.path(), "tovik", publisher.get());
    ASSERT_FALSE(deb.empty());
    const std::string path = stream(deb, "tovik_2.0_amd64.deb", std::nullopt);
    const char* old_path = std::getenv("PATH");
    // Copied before setenv runs, since changing the variable may invalidate the pointer getenv
    // gave. PATH is then put back before any ASSERT, because a failed one leaves the test at once
    // and later tests would inherit the changed PATH.
    const std::string saved = old_path ? old_path : "";
    ::setenv("PATH", (fixtures.path() + "/no-programs-here").c_str(), 1);
    auto failed = update_install(slot, publisher->publisher_key(), exit_recorder());
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(),
              "Failed to start installer: No such file or directory (os error 2)");
    // The started mark must stay off, or the slot would count as handed over although no installer
    // is running.
    EXPECT_FALSE(slot.started_installer());
    EXPECT_TRUE(fs::exists(path));
}

// xdg-open hands the package over by its path and the handler reads it later, so once it has
// started the file must stay what was checked: no begin may empty it and no chunk extend it.
TEST_F(SelfUpdateTest, APackageHandedOverByPathCannotBeRefilled) {
    const std::string deb = platform::testing::make_deb(fixtures.path(), "tovik", publisher.get());
    ASSERT_FALSE(deb.empty());
    fs::create_directory(fixtures.path() + "/bin");
    // Stands in for the desktop's opener and writes its first argument, without a newline, to the
    // marker. It needs the execute permission set below, and its folder comes first in PATH so
    // that it is found before a real xdg-open.
    platform::testing::write_file(fixtures.path() + "/bin/xdg-open",
                                  "#!/bin/sh\nprintf '%s' \"$1\" > \"$TOVIK_TEST_MARKER\"\n");
    fs::permissions(fixtures.path() + "/bin/xdg-open", fs::perms::owner_all);
    const std::string path = stream(deb, "tovik_2.0_amd64.deb", fs::file_size(deb));
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    ::setenv("PATH", (fixtures.path() + "/bin:/usr/bin:/bin").c_str(), 1);
    auto started = update_install(slot, publisher->publisher_key(), exit_recorder());
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(started.ok()) << started.error().text();
    ASSERT_TRUE(eventually([&] { return fs::exists(marker); }));
    EXPECT_EQ(platform::testing::read_file(marker), path);

    auto chunk = append_chunk(slot, testing::encode_base64("unchecked bytes"));
    ASSERT_FALSE(chunk.ok());
    EXPECT_EQ(chunk.error().text(), update_started_text);
    // The same name would empty the checked file and another name would start a new one; both are
    // refused, so the lock belongs to the slot and not to a file name.
    for (const char* name : {"tovik_2.0_amd64.deb", "other.deb"}) {
        SCOPED_TRACE(name);
        auto begun = begin_download(slot, update_folder_name, name, std::nullopt);
        ASSERT_FALSE(begun.ok());
        EXPECT_EQ(begun.error().text(), update_started_text);
    }
    EXPECT_EQ(platform::testing::read_file(path), platform::testing::read_file(deb));
    auto kept = peek_download(slot);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept->path, path);
    EXPECT_EQ(exit_code.get_future().get(), 0);
}

} // namespace
} // namespace tovik::downloads
