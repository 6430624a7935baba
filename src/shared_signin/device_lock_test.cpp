/*
 * Exercises the device lock against real files in a temporary directory and, where contention
 * matters, against separate helper processes that hold or try to take the same lock. The fixture
 * supplies a sign-in directory that does not exist yet, and tests plant a lock file, directory or
 * link there to stage a state before acquiring. The outcome kind, the file's presence and the
 * helpers' words are then compared. The timings are real, so the slow-request test runs for about
 * 25 seconds.
 */
#include "shared_signin/device_lock.h"

#include "platform/process/testing/temp_dir.h"
#include "shared_signin/signin_api.h"
#include "testing/helper_process.h"
#include "testing/https_test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

namespace tovik::signin {
namespace {

using namespace std::chrono_literals;
using process::testing::TempDir;
using testing::RunningHelper;

bool file_exists(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Moves the modification time alone; the access time stays at now. A negative age therefore puts
// the last write in the future.
void set_age(const std::filesystem::path& path, std::chrono::seconds age) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    timespec times[2] = {now, now};
    times[1].tv_sec -= age.count();
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The later members are built from the earlier ones, so their order matters: the scratch directory
// must exist before the paths under it are formed. Two missing levels, "signin/nested", make
// acquiring create parents as well.
class DeviceLockTest : public ::testing::Test {
  protected:
    TempDir scratch_;
    SigninDir dir_{scratch_.path() + "/signin/nested", false};
    std::filesystem::path lock_path_ = dir_.path / "device.lock";
};

TEST_F(DeviceLockTest, CreatesDirectoryAndFileWithPidAndRemovesItOnRelease) {
    {
        auto lock = acquire_device_lock(dir_, 0ms);
        ASSERT_TRUE(lock);
        std::ifstream in(lock_path_);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, std::to_string(::getpid()) + "\n");
        lock.value().release();
        EXPECT_FALSE(file_exists(lock_path_));
        // A second release of the same guard must pass quietly and leave it not held.
        lock.value().release();
        EXPECT_FALSE(lock->held());
    }
    EXPECT_TRUE(acquire_device_lock(dir_, 0ms)) << "free again";
}

TEST_F(DeviceLockTest, AnotherProcessHoldingPastTheTimeoutGivesTimeout) {
    // The helper holds for 4.5 s, longer than the 3 s wait below, yet far less than the 20 s after
    // which its file could be taken over.
    RunningHelper holder({"hold", dir_.path.string(), "4500"});
    // Waiting for the helper's word first makes sure that the attempt below meets a lock already
    // held, instead of racing with the helper's start.
    ASSERT_EQ(holder.first_line(), "held");
    auto lock = acquire_device_lock(dir_, 3000ms);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind, LockError::Kind::Timeout);
    EXPECT_TRUE(holder.finished_ok());
    EXPECT_FALSE(file_exists(lock_path_)) << "the holder's release removed its file";
}

TEST_F(DeviceLockTest, AWaiterGetsTheLockOnceTheOtherProcessReleasesIt) {
    // Here the hold of 0.7 s ends well within the 3 s wait, so a retry must succeed.
    RunningHelper holder({"hold", dir_.path.string(), "700"});
    ASSERT_EQ(holder.first_line(), "held");
    auto lock = acquire_device_lock(dir_, 3000ms);
    EXPECT_TRUE(lock);
    EXPECT_TRUE(holder.finished_ok());
}

TEST_F(DeviceLockTest, StalenessByAge) {
    struct Case {
        std::chrono::seconds age;
        bool taken;
    };
    // One second on either side of the 20 s limit, and a time ahead of the clock, which must count
    // as fresh. The file's content is the same in each case, so the age alone decides.
    const Case cases[] = {{21s, true}, {19s, false}, {-60s, false} /* in the future */};
    for (const auto& c : cases) {
        std::filesystem::create_directories(dir_.path);
        std::ofstream(lock_path_) << "999999\n";
        set_age(lock_path_, c.age);
        auto lock = acquire_device_lock(dir_, 0ms);
        EXPECT_EQ(lock.ok(), c.taken) << c.age.count();
        if (lock) {
            std::ifstream in(lock_path_);
            std::string pid;
            std::getline(in, pid);
            // Taking over means a new file with this process's id, not the planted 999999 kept in
            // place.
            EXPECT_EQ(pid, std::to_string(::getpid())) << "a file of its own";
            lock.value().release();
        } else {
            EXPECT_EQ(lock.error().kind, LockError::Kind::Timeout);
            EXPECT_TRUE(file_exists(lock_path_)) << "a live lock is left alone";
            // A refused attempt leaves the planted file behind, so it is cleared for the next
            // case.
            std::filesystem::remove(lock_path_);
        }
    }
}

TEST_F(DeviceLockTest, AnUnremovableStaleLockIsWaitedOut) {
    // A directory stands where the lock file belongs: it is old enough to be stale, but unlinking
    // does not remove a directory. The wait must then end in Timeout, not in an endless takeover
    // or Io.
    std::filesystem::create_directories(lock_path_);
    set_age(lock_path_, 60s);
    auto lock = acquire_device_lock(dir_, 200ms);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind, LockError::Kind::Timeout);
}

TEST_F(DeviceLockTest, DirectoryThatCannotBeMadeIsIoAtOnce) {
    // A plain file as a parent component makes creating the directory fail, which no amount of
    // waiting would cure; hence Io despite the 3 s allowed.
    scratch_.write("file", "", 0600);
    auto lock = acquire_device_lock(SigninDir{scratch_.path() + "/file/signin", false}, 3000ms);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
    EXPECT_NE(lock.error().text.find("(os error "), std::string::npos) << lock.error().text;
}

TEST_F(DeviceLockTest, ReleaseLeavesAnotherGuardsFileAlone) {
    auto first = acquire_device_lock(dir_, 0ms);
    ASSERT_TRUE(first);
    // Another holder judged the file abandoned and made its own.
    std::filesystem::remove(lock_path_);
    auto second = acquire_device_lock(dir_, 0ms);
    ASSERT_TRUE(second);
    // The first guard still believes it holds the lock, but the file at the path is now the second
    // guard's, so this release must not remove it.
    first.value().release();
    EXPECT_TRUE(file_exists(lock_path_));
    // Seen from another process, the second guard's lock still excludes others after the first
    // guard's release.
    EXPECT_EQ(testing::run_helper({"take", dir_.path.string(), "0"}), "timeout");
    second.value().release();
    EXPECT_FALSE(file_exists(lock_path_));
}

TEST_F(DeviceLockTest, SharedTmpFallbackThatIsNotPrivateIsRefused) {
    SigninDir fallback{scratch_.path() + "/tovik-signin-shared", true};
    ASSERT_EQ(::mkdir(fallback.path.c_str(), 0777), 0);
    // The umask may have taken bits from the mode given to mkdir; chmod sets all of 0777
    // regardless.
    ASSERT_EQ(::chmod(fallback.path.c_str(), 0777), 0);
    auto lock = acquire_device_lock(fallback, 0ms);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
    EXPECT_FALSE(file_exists(fallback.path / "device.lock"));

    SigninDir linked{scratch_.path() + "/tovik-signin-link", true};
    // A symbolic link in place of the fallback directory must be refused too.
    ASSERT_EQ(::symlink(dir_.path.c_str(), linked.path.c_str()), 0);
    EXPECT_FALSE(acquire_device_lock(linked, 0ms));

    // The lock file as a symbolic link is never followed, and counts as taken.
    std::filesystem::create_directories(dir_.path);
    // The target does not exist, so an open that followed the link would create it; its absence
    // afterwards shows that nothing was written through the link.
    ASSERT_EQ(::symlink((scratch_.path() + "/target").c_str(), lock_path_.c_str()), 0);
    EXPECT_FALSE(acquire_device_lock(dir_, 0ms));
    EXPECT_FALSE(file_exists(scratch_.path() + "/target"));
}

// The holder's two requests take about 12.5 s each, within the client's limits: 25 s in all, more
// than the 20 s after which an untouched lock looks abandoned.
TEST_F(DeviceLockTest, HolderThroughSlowRequestsIsNotTakenOver) {
    testing::TestCertificate certificate;
    ASSERT_TRUE(certificate.ok());
    testing::HttpsTestServer server(certificate);
    ASSERT_TRUE(server.valid());
    // The head comes after 6.5 s and the body stalls for 6 s. Each stays under its own 8 s limit,
    // while together they make the 12.5 s of one request.
    testing::ScriptedReply slow{.status = 200,
                                .body = R"({"token":"t","refreshToken":"r"})",
                                .head_delay = 6500ms,
                                .stall_after = 5,
                                .stall = 6s};
    server.script("/api/auth/refresh", slow);
    HttpClient client{server.origin(), certificate.cert(), {}};

    auto lock = acquire_device_lock(dir_, 0ms);
    ASSERT_TRUE(lock);
    std::atomic<bool> done = false;
    std::vector<std::string> attempts;
    std::thread contender([&] {
        while (!done)
            attempts.push_back(testing::run_helper({"take", dir_.path.string(), "3000"}));
    });
    for (int request = 0; request < 2; ++request) {
        // The client above has no while_waiting callback, so this touch is what restarts the
        // lock's age: about 12.5 s at most pass between touches, below the 20 s limit, though the
        // whole hold exceeds it.
        lock.value().touch();
        auto reply = refresh_session(client, "abcdefghijklmnop");
        EXPECT_TRUE(reply) << "request " << request;
    }
    done = true;
    // The contender finishes its current attempt before it sees the flag. The vector has no lock
    // of its own, so it may be read only after the join.
    contender.join();
    // About 25 s of attempts lasting 3 s each give roughly eight; five leaves room for slow starts
    // and still shows steady contention.
    ASSERT_GE(attempts.size(), 5u);
    for (const auto& attempt : attempts)
        EXPECT_EQ(attempt, "timeout");
    EXPECT_TRUE(file_exists(lock_path_));
    lock.value().release();
    EXPECT_FALSE(file_exists(lock_path_));
}

} // namespace
} // namespace tovik::signin
