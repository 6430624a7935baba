#include "platform/pty/pty_writer.h"

#include <cerrno>
#include <unistd.h>

namespace tovik::pty {

namespace {

// Chunks are queued as written; very small ones are joined so that typing into a stalled
// program does not cost one allocation per key.
constexpr std::size_t join_below_bytes = 4096;

enum class Attempt { Wrote, Full, Failed };

struct WriteResult {
    Attempt attempt;
    std::size_t written = 0;
    int error = 0;
};

WriteResult write_once(int fd, std::string_view bytes) {
    for (;;) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n >= 0)
            return {Attempt::Wrote, static_cast<std::size_t>(n)};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            return {Attempt::Full};
        return {Attempt::Failed, 0, errno};
    }
}

} // namespace

Result<void> PtyWriter::write(std::string_view bytes) {
    if (bytes.empty())
        return Ok{};
    if (queue_.empty()) {
        const WriteResult result = write_once(fd_, bytes);
        if (result.attempt == Attempt::Failed)
            return Error::os(result.error);
        bytes.remove_prefix(result.written);
        if (bytes.empty())
            return Ok{};
    }
    if (!queue_.empty() && queue_.back().size() < join_below_bytes)
        queue_.back().append(bytes);
    else
        queue_.emplace_back(bytes);
    queued_bytes_ += bytes.size();
    if (!watch_ || !watch_->active())
        watch_ = std::make_unique<MainLoopFdWatch>(
            fd_, [this](FdState state) { return on_ready(state); });
    return Ok{};
}

bool PtyWriter::drain() {
    while (!queue_.empty()) {
        std::string_view pending = queue_.front();
        pending.remove_prefix(front_offset_);
        const WriteResult result = write_once(fd_, pending);
        if (result.attempt == Attempt::Failed)
            return false;
        if (result.attempt == Attempt::Full)
            return true;
        queued_bytes_ -= result.written;
        front_offset_ += result.written;
        if (front_offset_ == queue_.front().size()) {
            queue_.pop_front();
            front_offset_ = 0;
        }
    }
    return true;
}

WatchNext PtyWriter::on_ready(FdState state) {
    // Nobody is left to read what is queued, and nobody to tell: it is dropped.
    if (state == FdState::HungUp || !drain()) {
        drop_queue();
        return WatchNext::Stop;
    }
    return queue_.empty() ? WatchNext::Stop : WatchNext::Keep;
}

void PtyWriter::drop_queue() {
    queue_.clear();
    front_offset_ = 0;
    queued_bytes_ = 0;
}

} // namespace tovik::pty
