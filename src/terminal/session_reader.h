// The thread that carries one session's output to its page: one event per read while the page
// keeps up; while earlier output is on its way, reads are gathered into one event of up to a chunk.
#pragma once

#include "common/result.h"
#include "platform/pty/pty_reader.h"
#include "terminal/session_events.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace tovik::terminal {

// Bytes asked for by each read.
inline constexpr std::size_t read_chunk_bytes = 16384;
// The most output one "pty-data" event carries (before decoding) when reads are gathered. The
// terminal widget pays for every write it gets, so fewer and larger ones move more output:
// 64 KiB moved a large `cat` about 15 % faster than 16 KiB did.
inline constexpr std::size_t max_event_bytes = 65536;
// How many of a session's events may wait for delivery before its reader pauses. A page that
// cannot keep up (a `yes`, a `cat` of a large file) would otherwise let undelivered output grow
// without bound; this way a session holds at most 2 MiB of it.
inline constexpr std::size_t max_events_in_flight = 32;

class SessionReader {
  public:
    // Starts the thread, which sends "pty-data" for every read and "pty-exit" once, last, when
    // the output ends or the reader is stopped. `ended`, when given, runs on the thread after
    // that "pty-exit" when the output ended by itself (never after a stop); it must not wait for
    // the main thread. Fails with "failed to spawn thread".
    static Result<std::unique_ptr<SessionReader>> start(std::uint32_t id, pty::PtyReader reader,
                                                        std::shared_ptr<SessionEvents> events,
                                                        std::function<void()> ended = {});

    // Stops the thread and waits for it; it sends "pty-exit" (unless it already has) and closes
    // its handle of the terminal first. That takes at most one read and one emit.
    ~SessionReader();

  private:
    struct Pacing;
    SessionReader() = default;

    std::shared_ptr<Pacing> pacing_;
    std::jthread thread_;
};

} // namespace tovik::terminal
