#include "shared_signin/handoff_url.h"

#include "common/build_settings.h"
#include "common/unicode_trim.h"

namespace tovik::signin {

std::string session_url(std::string_view origin, std::string_view ticket,
                        std::string_view next_path) {
    std::string url(origin);
    url += "/api/sso/session?ticket=";
    url += percent_encode(ticket);
    url += "&next=";
    url += percent_encode(next_path);
    return url;
}

std::string session_url(std::string_view ticket, std::string_view next_path) {
    return session_url(settings::web_origin, ticket, next_path);
}

std::string percent_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_' || c == '~';
        if (kept) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string safe_next_path(std::string_view address) {
    // A URL parser skips these wherever they stand, so "/\t/host" would reach a host.
    std::string cleaned;
    cleaned.reserve(address.size());
    for (char c : address)
        if (c != '\t' && c != '\r' && c != '\n')
            cleaned += c;
    std::string_view text = trim_unicode_whitespace(cleaned);
    if (auto scheme_end = text.find("://"); scheme_end != std::string_view::npos)
        text.remove_prefix(scheme_end + 3);
    auto start = text.find_first_of("/?#");
    if (start == std::string_view::npos)
        return "/";
    std::string_view rest = text.substr(start);
    // A parser reads a backslash in the leading run as a slash, and "/\\host" as a host: the
    // whole run becomes one slash. A backslash further on is the path's own.
    auto run_end = rest.find_first_not_of("/\\");
    if (run_end == 0)
        return "/" + std::string(rest);
    if (run_end == std::string_view::npos)
        return "/";
    return "/" + std::string(rest.substr(run_end));
}

} // namespace tovik::signin
