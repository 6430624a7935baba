/*
 * Sends one JSON POST over HTTPS and reports the status, the body if wanted, or which half of the
 * exchange failed. post() drives a curl multi handle in its own loop, while the header and body
 * callbacks record what arrived in a Progress object that the loop reads to pick its deadline. The
 * callbacks run inside curl_multi_perform on the calling thread, so that shared state needs no
 * lock. A failure before the final head is Unavailable, and one after it is BadReply.
 */
#include "shared_signin/http_client.h"

#include "common/build_settings.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string_view>

namespace tovik::signin {

namespace {

using Clock = std::chrono::steady_clock;

// Replies of the sign-in are a few hundred bytes; anything far larger is not one of them.
constexpr std::size_t kMaxBody = 1 << 20;
// How often the loop looks at its own deadlines while curl has nothing to report.
constexpr std::chrono::milliseconds kPollSlice{50};

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Keeps the easy handle inside the multi handle for as long as both live.
class MultiTransfer {
  public:
    MultiTransfer(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        added_ = curl_multi_add_handle(multi_, easy_) == CURLM_OK;
    }
    // curl wants the easy handle taken out of the multi handle before either is cleaned up.
    ~MultiTransfer() {
        if (added_)
            curl_multi_remove_handle(multi_, easy_);
    }
    MultiTransfer(const MultiTransfer&) = delete;
    MultiTransfer& operator=(const MultiTransfer&) = delete;
    bool added() const { return added_; }

  private:
    CURLM* multi_;
    CURL* easy_;
    bool added_ = false;
};

// What the callbacks learn about one transfer. body_deadline has a meaning only once head_done is
// set, and limits must be set before the transfer starts, because on_header reads it.
struct Progress {
    const HttpLimits* limits = nullptr;
    bool wants_body = true;
    long status = 0;
    bool head_done = false;
    bool stopped_after_head = false;
    bool body_too_large = false;
    Clock::time_point body_deadline;
    std::string body;
};

bool is_2xx(long status) {
    return status >= 200 && status <= 299;
}

// Reads the digits after the first space: "HTTP/1.1 200 OK" gives 200. A line without a space or
// without digits there gives 0, which on_header does not accept as a final head.
long parse_status_line(std::string_view line) {
    auto space = line.find(' ');
    if (space == std::string_view::npos)
        return 0;
    long status = 0;
    for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        status = status * 10 + (line[i] - '0');
    return status;
}

// curl hands over one complete header line per call, not terminated by a zero. Returning any
// number other than the line's length makes curl abort the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* progress = static_cast<Progress*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new status line replaces the previous status, so after "100 Continue" the blank line
        // is passed over and the head that follows decides.
        progress->status = parse_status_line(line);
    } else if ((line == "\r\n" || line == "\n") && progress->status >= 200) {
        // The end of the final head (1xx heads are followed by another one).
        progress->head_done = true;
        progress->body_deadline = Clock::now() + progress->limits->body;
        if (!progress->wants_body || !is_2xx(progress->status)) {
            progress->stopped_after_head = true;
            return 0; // ends the transfer: an unread body must not cost its limit
        }
    }
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* progress = static_cast<Progress*>(user);
    // Tested before appending, so the stored body never exceeds 1 MiB; a body of exactly 1048576
    // bytes still passes. Returning 0 aborts the transfer, and the flag makes post() report
    // BadReply.
    if (progress->body.size() + size * count > kMaxBody) {
        progress->body_too_large = true;
        return 0;
    }
    progress->body.append(data, size * count);
    return size * count;
}

bool has_control_char(std::string_view text) {
    // Read as unsigned, since with a signed char the bytes from 0x80 up would be negative and
    // count as control characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Returns false if curl refuses an option; the options after it are then skipped. curl copies the
// strings given here except the POST body, and it keeps bare pointers to the body, the header list
// and progress, so these must outlive the transfer.
bool configure(CURL* easy, const HttpClient& client, const HttpRequest& request,
               const std::string& url, curl_slist* headers, Progress& progress) {
    bool ok = true;
    auto set = [&](auto option, auto value) {
        ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
    };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // Clearing the certificate directory as well keeps the system's certificates from being
    // accepted beside the given file.
    if (client.ca_file) {
        set(CURLOPT_CAINFO, client.ca_file->c_str());
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(client.limits.connect.count()));
    set(CURLOPT_USERAGENT, client.user_agent.c_str());
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDS, request.json_body.c_str());
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.json_body.size()));
    set(CURLOPT_HTTPHEADER, headers);
    // A proxy's answer to CONNECT is no head of the server's reply; seen as one, it would start
    // the body's limit and turn a failure behind the proxy into a bad reply.
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_HEADERFUNCTION, on_header);
    set(CURLOPT_HEADERDATA, &progress);
    set(CURLOPT_WRITEFUNCTION, on_body);
    set(CURLOPT_WRITEDATA, &progress);
    return ok;
}

} // namespace

HttpClient http_client() {
    HttpClient client;
    client.origin = std::string(settings::web_origin);
    return client;
}

Outcome<HttpReply, NetError> post(const HttpClient& client, const HttpRequest& request) {
    // A line break in the token would let it add headers of its own.
    if (request.bearer && has_control_char(*request.bearer))
        return NetError::Unavailable;
    global_init();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi)
        return NetError::Unavailable;

    curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/json");
    // Owns the list from its first node. Appending to a non-empty list returns the same head, so
    // the owner also frees the second header; a failed append returns null but leaves the first
    // node to be freed here.
    std::unique_ptr<curl_slist, ListDeleter> headers(list);
    if (request.bearer && list != nullptr) {
        std::string authorization = "Authorization: Bearer " + *request.bearer;
        list = curl_slist_append(list, authorization.c_str());
    }
    if (list == nullptr)
        return NetError::Unavailable;

    Progress progress;
    progress.limits = &client.limits;
    progress.wants_body = request.wants_body;
    const std::string url = client.origin + request.path;
    if (!configure(easy.get(), client, request, url, headers.get(), progress))
        return NetError::Unavailable;
    // Declared after both handles, the headers and progress, and therefore destroyed before them
    // on every return below.
    MultiTransfer transfer(multi.get(), easy.get());
    if (!transfer.added())
        return NetError::Unavailable;

    const auto started = Clock::now();
    // Beyond this no head can be on time, however long the connection took.
    const auto latest_head = started + client.limits.connect + client.limits.head;
    auto last_called = started;
    if (client.while_waiting)
        client.while_waiting();
    for (;;) {
        // The poll below waits 50 ms at most, so this check comes round often enough to keep the
        // one-second rhythm, provided the callback itself returns quickly.
        if (client.while_waiting && Clock::now() - last_called >= kWhileWaitingEvery) {
            last_called = Clock::now();
            client.while_waiting();
        }
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
            return NetError::Unavailable;
        // Looked at before the deadlines: a transfer that has just finished counts, even if its
        // limit ran out during this pass.
        if (running == 0)
            break;
        const auto now = Clock::now();
        Clock::time_point deadline;
        if (!progress.head_done) {
            // The head's limit counts from the moment the request went out.
            curl_off_t sent_after_us = 0;
            curl_easy_getinfo(easy.get(), CURLINFO_PRETRANSFER_TIME_T, &sent_after_us);
            // With the default limits the head is due after 12 s at the latest. If the request
            // went out 300 ms after the start, the deadline moves forward to 8.3 s. The time reads
            // 0 until curl is ready to send.
            deadline = latest_head;
            if (sent_after_us > 0)
                deadline = std::min(deadline, started + std::chrono::microseconds(sent_after_us) +
                                                  client.limits.head);
            if (now >= deadline)
                return NetError::Unavailable;
        } else {
            deadline = progress.body_deadline;
            if (now >= deadline)
                return NetError::BadReply;
        }
        auto wait = std::min<Clock::duration>(deadline - now, kPollSlice);
        // Rounded up, because a remainder of 0.4 ms cut down to 0 would make the loop spin without
        // waiting.
        int wait_ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
        if (curl_multi_poll(multi.get(), nullptr, 0, wait_ms, nullptr) != CURLM_OK)
            return NetError::Unavailable;
    }

    CURLcode result = CURLE_OK;
    int left = 0;
    // The multi handle holds a single transfer, so the one finished message carries its result.
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left))
        if (message->msg == CURLMSG_DONE)
            result = message->data.result;

    if (!progress.head_done)
        return NetError::Unavailable;
    // Must come before the look at result: on_header ended this transfer on purpose, and curl
    // reports that as an error although the status is good.
    if (progress.stopped_after_head)
        return HttpReply{progress.status, std::nullopt};
    // Covers a connection lost in mid-body as well as a body over the size limit; a partial body
    // is never handed out.
    if (result != CURLE_OK || progress.body_too_large)
        return NetError::BadReply;
    return HttpReply{progress.status, std::move(progress.body)};
}

} // namespace tovik::signin
