#include "terminal/session_reader.h"

#include "common/utf8.h"

#include <algorithm>
#include <cstring>
#include <stop_token>
#include <system_error>
#include <vector>

namespace tovik::terminal {

// Shared with the `delivered` callbacks, which may run after the thread has ended. They hold the
// waker weakly: its descriptor belongs to the reader and closes with it, however long a page
// keeps the callbacks.
struct SessionReader::Pacing {
    explicit Pacing(const std::shared_ptr<pty::PtyWaker>& w) : waker(w) {}

    void wake() const {
        if (auto reader_waker = waker.lock())
            reader_waker->wake();
    }

    void delivered() {
        // Two deliveries matter to a waiting reader: the one that brings the count back under the
        // limit ends a pause, and the one that brings it to zero lets gathered output go out.
        const std::size_t before = in_flight.fetch_sub(1);
        if (before == max_events_in_flight || before == 1)
            wake();
    }

    std::atomic<std::size_t> in_flight{0};
    std::weak_ptr<pty::PtyWaker> waker;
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

// The longest an unfinished character can be: what a read may leave for the next one.
constexpr std::size_t max_carried_bytes = 3;

} // namespace

Result<std::unique_ptr<SessionReader>> SessionReader::start(std::uint32_t id, pty::PtyReader reader,
                                                            std::shared_ptr<SessionEvents> events,
                                                            std::function<void()> ended) {
    std::unique_ptr<SessionReader> owner(new SessionReader());
    owner->pacing_ = std::make_shared<Pacing>(reader.waker());
    auto body = [id, reader = std::move(reader), events = std::move(events),
                 pacing = owner->pacing_, ended = std::move(ended)](std::stop_token stop) mutable {
        const std::stop_callback wake_on_stop(stop, [&pacing] { pacing->wake(); });
        // An unfinished character from the last read sits at the front, and the next read goes
        // right after it, so the two join without a copy.
        std::vector<char> buffer(max_carried_bytes + read_chunk_bytes);
        std::size_t carried = 0;
        // Text read but not sent yet, and how many bytes of output it came from.
        std::string gathered;
        std::size_t gathered_bytes = 0;
        auto send = [&] {
            pacing->in_flight.fetch_add(1);
            emit_quietly(*events, "pty-data", {{"data", std::move(gathered)}, {"id", id}},
                         [pacing] { pacing->delivered(); });
            gathered = std::string();
            gathered_bytes = 0;
        };
        while (!stop.stop_requested()) {
            const std::size_t in_flight = pacing->in_flight.load();
            if (in_flight >= max_events_in_flight) {
                reader.wait_for_wake();
                continue;
            }
            // Output goes out at once when the page has taken everything before it, so an echo
            // is never held. While earlier output is still on its way, reads are gathered into
            // one event of up to max_event_bytes: a `cat` that the pseudo terminal hands over a
            // few hundred bytes at a time would otherwise cost the page one event for each.
            if (gathered_bytes >= max_event_bytes || (!gathered.empty() && in_flight == 0)) {
                if (gathered.empty())
                    gathered_bytes = 0;
                else
                    send();
                continue;
            }
            const std::size_t room = std::min(read_chunk_bytes, max_event_bytes - gathered_bytes);
            const pty::PtyReader::Read read =
                reader.read(std::span<char>(buffer.data() + carried, room));
            if (read.outcome == pty::PtyReader::Outcome::End)
                break;
            if (read.outcome == pty::PtyReader::Outcome::Woken)
                continue;
            const std::string_view bytes(buffer.data(), carried + read.size);
            const std::size_t complete = bytes.size() - utf8_incomplete_tail(bytes);
            const std::string_view text = bytes.substr(0, complete);
            if (is_well_formed_utf8(text))
                gathered.append(text);
            else
                gathered += decode_utf8_lossy(text);
            gathered_bytes += read.size;
            carried = bytes.size() - complete;
            std::memmove(buffer.data(), buffer.data() + complete, carried);
        }
        // When the output ended, what was gathered goes before the end (an unfinished character
        // still pending never does). A stopped session's page no longer waits for its output.
        if (!gathered.empty() && !stop.stop_requested())
            send();
        emit_quietly(*events, "pty-exit", {{"id", id}}, {});
        if (ended && !stop.stop_requested())
            ended();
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
