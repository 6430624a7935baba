// A URL parser after the WHATWG URL standard, for the special schemes (http, https, ws, wss, ftp,
// file) and, with opaque paths, for the others.
#pragma once

#include "common/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::url {

struct Url {
    std::string scheme; // lower case, without the ":"
    std::string username;
    std::string password;
    std::optional<std::string> host; // serialized: ASCII domain, dotted IPv4, or "[v6]"
    std::optional<std::uint16_t> port; // absent when not given or equal to the scheme's default
    std::vector<std::string> path;     // segments, percent-encoded as the parser left them
    std::optional<std::string> opaque_path; // set instead of `path` for non-special URLs like "a:b"
    std::optional<std::string> query;       // without the "?"
    std::optional<std::string> fragment;    // without the "#"

    bool is_special() const;
    std::string href() const;     // the serialization
    std::string pathname() const; // "/a/b", or the opaque path
    std::string search() const;   // "" or "?" + query
    std::string hash() const;     // "" or "#" + fragment
    std::string hostname() const; // host or ""
    std::string port_text() const;
    std::string host_with_port() const;
    std::string origin() const; // "scheme://host[:port]" for http(s)/ws(s)/ftp, else "null"
};

// Parses `input` against an optional base. Failure carries the text "invalid URL".
Result<Url> parse(std::string_view input, const Url* base = nullptr);

} // namespace tovik::url
