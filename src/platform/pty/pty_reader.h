// The reading side of a pseudo terminal's master, for a thread of its own: it blocks until output
// comes, the output ends, or another thread wakes it, so that thread can always be stopped.
#pragma once

#include "common/result.h"
#include "common/unique_fd.h"

#include <cstddef>
#include <memory>
#include <span>

namespace tovik::pty {

// Wakes the reader it belongs to; any thread, any number of times. A wake that comes while the
// reader is not waiting is kept until it next waits, so none is lost.
class PtyWaker {
  public:
    static Result<std::shared_ptr<PtyWaker>> create();
    explicit PtyWaker(UniqueFd event) : event_(std::move(event)) {}
    void wake();

  private:
    friend class PtyReader;
    // Takes back pending wakes; true when there was one.
    bool consume();
    UniqueFd event_;
};

class PtyReader {
  public:
    enum class Outcome {
        Data,  // `size` bytes were read
        End,   // the output has ended (every slave side closed) or cannot be read any more
        Woken, // PtyWaker::wake was called
    };
    struct Read {
        Outcome outcome;
        std::size_t size = 0;
    };

    PtyReader(UniqueFd master, std::shared_ptr<PtyWaker> waker)
        : master_(std::move(master)), waker_(std::move(waker)) {}

    // One read of at most buffer.size() bytes. A wake is answered before waiting output.
    Read read(std::span<char> buffer);
    // Waits for a wake alone, leaving output where it is.
    void wait_for_wake();

    const std::shared_ptr<PtyWaker>& waker() const { return waker_; }

  private:
    UniqueFd master_;
    std::shared_ptr<PtyWaker> waker_;
};

} // namespace tovik::pty
