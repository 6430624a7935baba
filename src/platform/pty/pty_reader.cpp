#include "platform/pty/pty_reader.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tovik::pty {

Result<std::shared_ptr<PtyWaker>> PtyWaker::create() {
    UniqueFd event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!event)
        return Error::os(errno);
    return std::make_shared<PtyWaker>(std::move(event));
}

void PtyWaker::wake() {
    const std::uint64_t one = 1;
    // EAGAIN only when the counter is near overflow, which still leaves it readable.
    while (::write(event_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool PtyWaker::consume() {
    std::uint64_t count = 0;
    ssize_t got;
    do {
        got = ::read(event_.get(), &count, sizeof count);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof count);
}

PtyReader::Read PtyReader::read(std::span<char> buffer) {
    for (;;) {
        pollfd fds[2] = {{waker_->event_.get(), POLLIN, 0}, {master_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return {Outcome::End};
        }
        if ((fds[0].revents & POLLIN) != 0 && waker_->consume())
            return {Outcome::Woken};
        if (fds[1].revents == 0)
            continue;
        // The master is non-blocking (its writer shares the open file), so a wake-up that finds
        // nothing after all shows as EAGAIN and is waited out again.
        const ssize_t got = ::read(master_.get(), buffer.data(), buffer.size());
        if (got > 0)
            return {Outcome::Data, static_cast<std::size_t>(got)};
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // 0, or EIO once the last slave side has closed.
        return {Outcome::End};
    }
}

void PtyReader::wait_for_wake() {
    for (;;) {
        pollfd fd{waker_->event_.get(), POLLIN, 0};
        if (::poll(&fd, 1, -1) < 0 && errno != EINTR)
            return;
        if (waker_->consume())
            return;
    }
}

} // namespace tovik::pty
