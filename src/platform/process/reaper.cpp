#include "platform/process/reaper.h"

#include "common/unique_fd.h"

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tovik::process {

namespace {

// Reaps without blocking; true when the pid needs no more waiting (reaped, or not ours at all,
// as when SIGCHLD is ignored and the kernel reaped it already).
bool reap_now(pid_t pid) {
    pid_t result;
    do {
        result = ::waitpid(pid, nullptr, WNOHANG);
    } while (result < 0 && errno == EINTR);
    return result != 0;
}

void reap_blocking(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// One thread watches a pidfd per child (readable once it has ended) and an eventfd that wakes
// it when a child is added. Waiting on pidfds rather than waitpid(-1) leaves the children that
// others in this process still own alone.
class Reaper {
  public:
    static Reaper* instance() {
        // Never destroyed: children may be handed over from static destructors at exit.
        static Reaper* reaper = start();
        return reaper;
    }

    bool add(pid_t pid) {
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (pidfd < 0)
            return false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_.push_back({pid, UniqueFd(pidfd)});
        }
        const std::uint64_t one = 1;
        while (::write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
        }
        return true;
    }

  private:
    struct Child {
        pid_t pid;
        UniqueFd pidfd;
    };

    static Reaper* start() {
        UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!wake)
            return nullptr;
        auto* reaper = new Reaper(std::move(wake));
        try {
            std::thread([reaper] { reaper->run(); }).detach();
        } catch (...) {
            delete reaper;
            return nullptr;
        }
        return reaper;
    }

    explicit Reaper(UniqueFd wake) : wake_(std::move(wake)) {}

    [[noreturn]] void run() {
        std::vector<pollfd> fds;
        std::vector<pid_t> pids;
        for (;;) {
            fds.assign(1, pollfd{wake_.get(), POLLIN, 0});
            pids.clear();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (const Child& child : pending_) {
                    fds.push_back(pollfd{child.pidfd.get(), POLLIN, 0});
                    pids.push_back(child.pid);
                }
            }
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            std::uint64_t count;
            while (::read(wake_.get(), &count, sizeof count) > 0) {
            }
            std::vector<pid_t> done;
            for (std::size_t i = 1; i < fds.size(); ++i)
                if (fds[i].revents != 0 && reap_now(pids[i - 1]))
                    done.push_back(pids[i - 1]);
            if (done.empty())
                continue;
            std::lock_guard<std::mutex> lock(mutex_);
            std::erase_if(pending_, [&](const Child& child) {
                for (pid_t pid : done)
                    if (child.pid == pid)
                        return true;
                return false;
            });
        }
    }

    UniqueFd wake_;
    std::mutex mutex_;
    std::vector<Child> pending_;
};

} // namespace

void hand_to_reaper(pid_t pid) noexcept {
    if (pid <= 0 || reap_now(pid))
        return;
    try {
        if (Reaper* reaper = Reaper::instance(); reaper != nullptr && reaper->add(pid))
            return;
        // Kernels without pidfds: a thread of its own for this child.
        std::thread([pid] { reap_blocking(pid); }).detach();
    } catch (...) {
        // Out of memory or threads: the child stays a zombie until we exit; nothing better left.
    }
}

} // namespace tovik::process
