/*
 * Drives the slot functions against real files in a scratch temporary directory. The tests compare
 * three things after a call: the returned result, the bytes on disk and the record held in the
 * slot, since a refused call has to leave the last two alone. They cover begin, append, the size
 * limits, cancel, a poisoned lock, and folders or names that are links. The expected texts are
 * written out, so a changed message fails here.
 */
#include "downloads/download_slot.h"

#include "downloads/testing/scratch_tmpdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace tovik::downloads {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// Gives a success a text of its own, so a call that should have failed shows up as a readable
// mismatch and error() is not asked of a good result.
template <typename T> std::string error_of(const Result<T>& result) {
    return result.ok() ? std::string("(ok)") : result.error().text();
}

class DownloadSlotTest : public ::testing::Test {
  protected:
    testing::ScratchTmpdir tmp;
    StoreSlot slot;

    std::string folder() const { return tmp.path() + "/tovik-dolmek"; }
    // Copies the record out and lets the lock go on return, so a test can call the slot functions
    // right after it. An empty result means that the slot holds no download.
    std::optional<PendingDownload> content() {
        auto guard = slot.lock().lock();
        EXPECT_TRUE(guard.ok());
        return **guard;
    }
};

TEST_F(DownloadSlotTest, BeginCreatesAnEmptyFileInAPrivateFolder) {
    auto path = begin_download(slot, store_folder_name, "C:\\Downloads\\My Setup 2.EXE", 2048);
    ASSERT_TRUE(path.ok()) << path.error().text();
    EXPECT_EQ(*path, folder() + "/MySetup2.EXE");
    EXPECT_EQ(fs::file_size(*path), 0u);
    struct stat info {};
    ASSERT_EQ(::stat(folder().c_str(), &info), 0);
    // The mask leaves the permission bits alone, dropping the file type that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    auto held = content();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->path, *path);
    EXPECT_EQ(held->total, 2048u);
    EXPECT_EQ(held->received, 0u);
}

TEST_F(DownloadSlotTest, RefusedNamesCreateNothing) {
    // One name for each way to fail: an ending that is not accepted, nothing left once the dots
    // are stripped, and nothing after the last slash. The name is cleaned before the folder is
    // made, so not even the folder may appear.
    for (const char* name : {"archive.tar.gz", "...", "dir/"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(begin_download(slot, store_folder_name, name, std::nullopt).ok());
    }
    EXPECT_FALSE(content());
    EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(DownloadSlotTest, ChunksAppendInOrderAndCountBytes) {
    auto path = begin_download(slot, store_folder_name, "tool.deb", std::nullopt);
    ASSERT_TRUE(path.ok());
    struct Step {
        const char* data;
        std::uint64_t received;
    };
    // Each chunk is decoded by itself. The third gives DEF and GH across a line feed, 3 + 5 = 8;
    // the lone "S" holds six bits, too few for a byte, and they are not carried into the next
    // chunk, which adds IJK for 11.
    const Step steps[] = {{"QUJD", 3}, {"", 3}, {"REVG\nR0g=", 8}, {"S", 8}, {"SUpL", 11}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.data);
        auto after = append_chunk(slot, step.data);
        ASSERT_TRUE(after.ok()) << after.error().text();
        EXPECT_EQ(after->received, step.received);
        EXPECT_EQ(after->total, 0u);
    }
    EXPECT_EQ(read_file(*path), "ABCDEFGHIJK");
}

TEST_F(DownloadSlotTest, ABadChunkTouchesNothing) {
    auto path = begin_download(slot, store_folder_name, "tool.deb", 6);
    ASSERT_TRUE(path.ok());
    ASSERT_TRUE(append_chunk(slot, "QUJD").ok());
    // The "-" is outside the standard alphabet. Decoding comes before the file is opened, so the
    // three good characters ahead of it are not written either.
    auto bad = append_chunk(slot, "REV-");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().text(), "bad base64");
    EXPECT_EQ(read_file(*path), "ABC");
    EXPECT_EQ(content()->received, 3u);
}

// A page may not grow a file past what it announced, nor past the ceiling when it announced
// nothing: such a chunk is refused whole and leaves the slot and the file as they were.
TEST_F(DownloadSlotTest, AChunkPastTheAnnouncedTotalIsRefusedWhole) {
    auto path = begin_download(slot, store_folder_name, "tool.deb", 10);
    ASSERT_TRUE(path.ok());
    ASSERT_TRUE(append_chunk(slot, "QUJD").ok());               // 3 of 10
    for (const char* data : {"REVGR0hJSks=", "REVGR0hJSktM"}) { // 8 and 9 bytes: 11 and 12
        SCOPED_TRACE(data);
        auto refused = append_chunk(slot, data);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().text(), "download larger than announced");
        EXPECT_EQ(read_file(*path), "ABC");
        EXPECT_EQ(content()->received, 3u);
    }
    auto exact = append_chunk(slot, "REVGR0hJ"); // 6 more: 9
    ASSERT_TRUE(exact.ok()) << exact.error().text();
    auto last = append_chunk(slot, "Sg=="); // the tenth byte: exactly the total
    ASSERT_TRUE(last.ok()) << last.error().text();
    EXPECT_EQ(last->received, 10u);
    // The count now equals the total, so a single further byte is more than the zero that remain.
    EXPECT_EQ(error_of(append_chunk(slot, "Sw==")), "download larger than announced");
    EXPECT_EQ(read_file(*path), "ABCDEFGHIJ");
    EXPECT_EQ(content()->received, 10u);
}

TEST_F(DownloadSlotTest, TotalsAndUnannouncedDownloadsEndAtTheCeiling) {
    const std::uint64_t ceiling = std::uint64_t{16} << 30;
    // The limit itself is accepted, as only a larger total is refused. The total is just recorded
    // and no disk space is taken for it.
    auto at_ceiling = begin_download(slot, store_folder_name, "tool.deb", ceiling);
    ASSERT_TRUE(at_ceiling.ok()) << at_ceiling.error().text();
    EXPECT_EQ(content()->total, ceiling);

    fs::remove(*at_ceiling);
    auto above = begin_download(slot, store_folder_name, "big.deb", ceiling + 1);
    ASSERT_FALSE(above.ok());
    EXPECT_EQ(above.error().text(), "download larger than announced");
    EXPECT_FALSE(fs::exists(folder() + "/big.deb")) << "a refused begin creates nothing";
    EXPECT_EQ(content()->path, *at_ceiling) << "a refused begin keeps the download it had";

    // With no total, the ceiling counts: a download 2 bytes short of it takes 2 more, not 3.
    auto path = begin_download(slot, store_folder_name, "open.deb", std::nullopt);
    ASSERT_TRUE(path.ok());
    {
        // Moves the count by hand in place of writing 16 GiB. append_chunk measures the room left
        // by this count and not by the file's size, so the file stays empty here. The braces
        // release the lock before append_chunk takes it.
        auto guard = slot.lock().lock();
        ASSERT_TRUE(guard.ok());
        (**guard)->received = ceiling - 2;
    }
    EXPECT_EQ(error_of(append_chunk(slot, "QUJD")), "download larger than announced");
    EXPECT_EQ(read_file(*path), "");
    EXPECT_EQ(content()->received, ceiling - 2);
    auto fits = append_chunk(slot, "QUI=");
    ASSERT_TRUE(fits.ok()) << fits.error().text();
    EXPECT_EQ(fits->received, ceiling);
    EXPECT_EQ(read_file(*path), "AB");
    // The two bytes of the last chunk filled the slot to the ceiling, so one more is refused.
    EXPECT_EQ(error_of(append_chunk(slot, "QQ==")), "download larger than announced");
}

TEST_F(DownloadSlotTest, ChunkWithoutBeginAndAfterTheFileWentAway) {
    auto none = append_chunk(slot, "QUJD");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().text(), "no download in progress");

    auto path = begin_download(slot, store_folder_name, "tool.deb", std::nullopt);
    ASSERT_TRUE(path.ok());
    ASSERT_TRUE(append_chunk(slot, "QUJD").ok());
    // The record outlives its file: the slot still names the path, and the next chunk fails when
    // it opens it. The count stays at 3 because it moves only after a complete write.
    fs::remove(*path);
    auto gone = append_chunk(slot, "QUJD");
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().text(), "No such file or directory (os error 2)");
    EXPECT_EQ(content()->received, 3u);
    EXPECT_FALSE(fs::exists(*path)) << "a chunk never creates the file";
}

TEST_F(DownloadSlotTest, ASecondBeginReplacesTheDownloadAndKeepsTheOldFile) {
    auto first = begin_download(slot, store_folder_name, "one.deb", std::nullopt);
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(append_chunk(slot, "QUJD").ok());
    // Replacing the record does not touch the first file; only cancel_download deletes one. The
    // new total of 3 is met exactly by the three bytes XYZ.
    auto second = begin_download(slot, store_folder_name, "two.deb", 3);
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(append_chunk(slot, "WFla").ok());
    EXPECT_EQ(read_file(*first), "ABC");
    EXPECT_EQ(read_file(*second), "XYZ");
    EXPECT_EQ(content()->path, *second);

    // The same name again empties the file it had.
    auto again = begin_download(slot, store_folder_name, "two.deb", std::nullopt);
    ASSERT_TRUE(again.ok());
    // The file is opened with O_TRUNC, so the earlier XYZ is gone and the count restarts at zero
    // with it.
    EXPECT_EQ(read_file(*again), "");
    EXPECT_EQ(content()->received, 0u);
}

TEST_F(DownloadSlotTest, CancelDeletesTheFileAndEmptiesTheSlot) {
    auto path = begin_download(slot, store_folder_name, "tool.deb", std::nullopt);
    ASSERT_TRUE(path.ok());
    ASSERT_TRUE(append_chunk(slot, "QUJD").ok());
    EXPECT_TRUE(cancel_download(slot).ok());
    EXPECT_FALSE(fs::exists(*path));
    EXPECT_FALSE(content());
    EXPECT_TRUE(cancel_download(slot).ok()) << "cancelling an empty slot succeeds";
}

TEST_F(DownloadSlotTest, APoisonedSlotRefusesEveryCommand) {
    // The exception destroys the guard while the stack unwinds, which is what poisons the lock.
    // The catch is empty because only the state left behind matters.
    try {
        auto guard = slot.lock().lock();
        ASSERT_TRUE(guard.ok());
        throw std::runtime_error("failed while holding the slot");
    } catch (const std::runtime_error&) {
    }
    auto begun = begin_download(slot, store_folder_name, "tool.deb", std::nullopt);
    ASSERT_FALSE(begun.ok());
    EXPECT_EQ(begun.error().text(), "state poisoned");
    EXPECT_TRUE(fs::exists(folder() + "/tool.deb")) << "begin creates the file before the lock";
    EXPECT_EQ(error_of(append_chunk(slot, "QUJD")), "state poisoned");
    EXPECT_EQ(error_of(cancel_download(slot)), "state poisoned");
    EXPECT_EQ(error_of(take_download(slot)), "state poisoned");
    EXPECT_EQ(error_of(peek_download(slot)), "state poisoned");
}

TEST_F(DownloadSlotTest, ADownloadFolderThatIsNotPrivateIsRefused) {
    const std::string elsewhere = tmp.path() + "/elsewhere";
    fs::create_directory(elsewhere);
    ::chmod(elsewhere.c_str(), 0700);
    // The link's target is itself a private folder with mode 0700, so the refusal can only come
    // from the link.
    fs::create_directory_symlink(elsewhere, folder());
    auto linked = begin_download(slot, store_folder_name, "tool.deb", std::nullopt);
    ASSERT_FALSE(linked.ok());
    EXPECT_EQ(linked.error().text(), folder() + " is not a private folder of this user");
    EXPECT_FALSE(fs::exists(elsewhere + "/tool.deb"));

    // Removes the link and not the folder it points to, which frees the name for a real directory.
    fs::remove(folder());
    // The mode of a new directory is cut down by the umask, so the chmod after it sets 0777
    // outright and the test does not depend on the environment.
    fs::create_directory(folder());
    ::chmod(folder().c_str(), 0777);
    EXPECT_FALSE(begin_download(slot, store_folder_name, "tool.deb", std::nullopt).ok());
    EXPECT_FALSE(content());
}

TEST_F(DownloadSlotTest, AFileNameThatIsALinkIsNotFollowed) {
    // This first download makes the private folder, so that a link can then be placed inside it.
    ASSERT_TRUE(begin_download(slot, store_folder_name, "first.deb", std::nullopt).ok());
    const std::string target = tmp.path() + "/precious";
    { std::ofstream(target) << "keep me"; }
    fs::create_symlink(target, folder() + "/tool.deb");
    auto begun = begin_download(slot, store_folder_name, "tool.deb", std::nullopt);
    // O_NOFOLLOW makes the open fail on the link itself. Were the link followed, O_TRUNC would
    // empty the target before a single chunk arrived.
    ASSERT_FALSE(begun.ok());
    EXPECT_EQ(read_file(target), "keep me");
}

} // namespace
} // namespace tovik::downloads
