#include "terminal/session_reader.h"

#include "terminal/utf8_stream_decoder.h"

#include <stop_token>
#include <system_error>
#include <vector>

namespace tovik::terminal {

// Shared with the `delivered` callbacks, which may run after the thread has ended.
struct SessionReader::Pacing {
    explicit Pacing(std::shared_ptr<pty::PtyWaker> w) : waker(std::move(w)) {}

    void delivered() {
        // Only the delivery that brings the count back under the limit can end a pause.
        if (in_flight.fetch_sub(1) == max_events_in_flight)
            waker->wake();
    }

    std::atomic<std::size_t> in_flight{0};
    std::shared_ptr<pty::PtyWaker> waker;
};

namespace {

void emit_quietly(SessionEvents& events, std::string_view event, nlohmann::json payload,
                  std::function<void()> delivered) {
    // A failed emit loses that one event; the session goes on.
    try {
        events.emit(event, std::move(payload), delivered);
    } catch (...) {
        if (delivered)
            delivered();
    }
}

} // namespace

Result<std::unique_ptr<SessionReader>> SessionReader::start(std::uint32_t id, pty::PtyReader reader,
                                                            std::shared_ptr<SessionEvents> events) {
    std::unique_ptr<SessionReader> owner(new SessionReader());
    owner->pacing_ = std::make_shared<Pacing>(reader.waker());
    auto body = [id, reader = std::move(reader), events = std::move(events),
                 pacing = owner->pacing_](std::stop_token stop) mutable {
        const std::stop_callback wake_on_stop(stop, [&pacing] { pacing->waker->wake(); });
        std::vector<char> buffer(read_chunk_bytes);
        Utf8StreamDecoder decoder;
        while (!stop.stop_requested()) {
            if (pacing->in_flight.load() >= max_events_in_flight) {
                reader.wait_for_wake();
                continue;
            }
            const pty::PtyReader::Read read = reader.read(buffer);
            if (read.outcome == pty::PtyReader::Outcome::End)
                break;
            if (read.outcome == pty::PtyReader::Outcome::Woken)
                continue;
            // Sent even when empty (a read that brought only the start of a character): one
            // event per read.
            std::string text = decoder.decode(std::string_view(buffer.data(), read.size));
            pacing->in_flight.fetch_add(1);
            emit_quietly(*events, "pty-data", {{"data", std::move(text)}, {"id", id}},
                         [pacing] { pacing->delivered(); });
        }
        // An unfinished character still pending is never sent.
        emit_quietly(*events, "pty-exit", {{"id", id}}, {});
    };
    try {
        owner->thread_ = std::jthread(std::move(body));
    } catch (const std::system_error&) {
        return Error::message("failed to spawn thread");
    }
    return owner;
}

SessionReader::~SessionReader() {
    // The stop callback wakes the thread wherever it waits.
    thread_.request_stop();
    if (thread_.joinable())
        thread_.join();
}

} // namespace tovik::terminal
