// The device lock: the file "device.lock" in the sign-in directory, whose existence serialises
// every change of the shared record across the family's processes. A lock file last written more
// than 20 seconds ago counts as abandoned and is taken over.
#pragma once

#include "common/unique_fd.h"
#include "shared_signin/outcome.h"
#include "shared_signin/signin_dir.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace tovik::signin {

struct LockError {
    enum class Kind { Io, Timeout };
    Kind kind;
    std::string text; // the system's error text for Io
};

inline constexpr std::chrono::seconds kLockStaleAfter{20};
inline constexpr std::chrono::milliseconds kLockRetryPause{40};

class DeviceLock {
  public:
    DeviceLock(DeviceLock&& other) noexcept;
    DeviceLock& operator=(DeviceLock&& other) noexcept;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
    ~DeviceLock() { release(); }

    // Marks the lock file as written now. Holders call it all through each web request (see
    // client_keeping) and before each credential-store call, so that a lock held through slow
    // requests or a slow store never looks abandoned to the other apps.
    void touch();
    // Removes the lock file, but only while it is still the file this guard created: a guard
    // whose file was taken over must not remove the new holder's. Repeated calls do nothing.
    void release();

    bool held() const { return held_; }
    const std::filesystem::path& path() const { return path_; }

  private:
    friend Outcome<DeviceLock, LockError> acquire_device_lock(const SigninDir&,
                                                              std::chrono::milliseconds);
    DeviceLock(UniqueFd dir_fd, UniqueFd file_fd, std::filesystem::path path, dev_t device,
               ino_t inode);

    UniqueFd dir_fd_;
    UniqueFd file_fd_;
    std::filesystem::path path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool held_ = false;
};

// Creates the directory (with its parents) and the lock file in it, holding this process's id.
// While another live holder has it, retries every 40 ms until `timeout` has passed (Timeout);
// a failure other than an existing file is Io at once. A time-out of zero makes one attempt.
Outcome<DeviceLock, LockError> acquire_device_lock(const SigninDir& dir,
                                                   std::chrono::milliseconds timeout);

} // namespace tovik::signin
