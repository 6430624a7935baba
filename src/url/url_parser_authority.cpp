// The states from the scheme up to the port.
#include "url/ascii.h"
#include "url/host_parser.h"
#include "url/percent_encoding.h"
#include "url/special_scheme.h"
#include "url/url_parser_machine.h"

namespace tovik::url {

StepResult UrlParserMachine::scheme_start(int c) {
    if (is_ascii_alpha(c)) {
        buffer_.push_back(ascii_lower(static_cast<char>(c)));
        state_ = ParserState::Scheme;
    } else {
        state_ = ParserState::NoScheme;
        reprocess();
    }
    return StepResult::Continue;
}

// Collects the scheme in lower case up to the ":", then picks the state by scheme, base and the
// byte that follows.
StepResult UrlParserMachine::scheme(int c) {
    if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
        buffer_.push_back(ascii_lower(static_cast<char>(c)));
        return StepResult::Continue;
    }
    if (c != ':') {
        // Not a scheme after all ("a b", "/x"): read the whole input again as a relative URL.
        buffer_.clear();
        state_ = ParserState::NoScheme;
        // The loop's increment turns -1 into 0, so the no-scheme state starts at the first byte.
        pointer_ = -1;
        return StepResult::Continue;
    }
    // Takes the text and empties the buffer in one step, since later states collect their own text
    // there.
    set_scheme(std::exchange(buffer_, std::string()));
    // The order matters: "file" is special too but has its own states. A special scheme equal to
    // the base's may still be relative, so "https:x" against an https base resolves like "x".
    if (url_.scheme == "file") {
        state_ = ParserState::File;
    } else if (special() && base_ && base_->scheme == url_.scheme) {
        state_ = ParserState::SpecialRelativeOrAuthority;
    } else if (special()) {
        state_ = ParserState::SpecialAuthoritySlashes;
    } else if (next() == '/') {
        state_ = ParserState::PathOrAuthority;
        ++pointer_;
    } else {
        url_.opaque_path = std::string();
        state_ = ParserState::OpaquePath;
    }
    return StepResult::Continue;
}

StepResult UrlParserMachine::no_scheme(int c) {
    // A base with an opaque path has no segments to resolve against, so only a fragment can be
    // applied to it. Even empty input fails there.
    if (!base_ || (base_->opaque_path && c != '#'))
        return StepResult::Fail;
    if (base_->opaque_path) {
        set_scheme(base_->scheme);
        url_.opaque_path = base_->opaque_path;
        url_.query = base_->query;
        start_fragment();
        return StepResult::Continue;
    }
    state_ = base_->scheme == "file" ? ParserState::File : ParserState::Relative;
    reprocess();
    return StepResult::Continue;
}

// Two slashes after the scheme mean a new authority; otherwise the text is relative to the base
// despite its scheme.
StepResult UrlParserMachine::special_relative_or_authority(int c) {
    if (c == '/' && next() == '/') {
        state_ = ParserState::SpecialAuthorityIgnoreSlashes;
        ++pointer_;
    } else {
        state_ = ParserState::Relative;
        reprocess();
    }
    return StepResult::Continue;
}

StepResult UrlParserMachine::path_or_authority(int c) {
    if (c == '/') {
        state_ = ParserState::Authority;
    } else {
        state_ = ParserState::Path;
        reprocess();
    }
    return StepResult::Continue;
}

// Starts from the base's components and replaces them from the first one the input gives. Empty
// input keeps path and query but not the base's fragment.
StepResult UrlParserMachine::relative(int c) {
    set_scheme(base_->scheme);
    if (is_slash(c)) {
        state_ = ParserState::RelativeSlash;
        return StepResult::Continue;
    }
    copy_base_authority();
    url_.path = base_->path;
    url_.query = base_->query;
    if (c == '?') {
        start_query();
    } else if (c == '#') {
        start_fragment();
    } else if (c != end_of_input) {
        // A new path drops the old query and the last segment: "settings.html" against
        // "/panel/index.html" gives "/panel/settings.html".
        url_.query.reset();
        shorten_path(url_.path, path_scheme());
        state_ = ParserState::Path;
        reprocess();
    }
    return StepResult::Continue;
}

// A second slash, as in "//cdn.example/x", brings a new host and takes only the scheme from the
// base. With one slash the authority is kept and the path starts empty.
StepResult UrlParserMachine::relative_slash(int c) {
    if (is_slash(c)) {
        state_ = special() ? ParserState::SpecialAuthorityIgnoreSlashes : ParserState::Authority;
    } else {
        copy_base_authority();
        state_ = ParserState::Path;
        reprocess();
    }
    return StepResult::Continue;
}

// The slashes are optional here: without "//" the byte is read again, so "https:a.b" reaches the
// authority as well.
StepResult UrlParserMachine::special_authority_slashes(int c) {
    state_ = ParserState::SpecialAuthorityIgnoreSlashes;
    if (c == '/' && next() == '/')
        ++pointer_;
    else
        reprocess();
    return StepResult::Continue;
}

// Skips any further run of slashes and backslashes before the authority.
StepResult UrlParserMachine::special_authority_ignore_slashes(int c) {
    if (c != '/' && c != '\\') {
        state_ = ParserState::Authority;
        reprocess();
    }
    return StepResult::Continue;
}

// Buffers text until it is known whether an "@" follows. Text before an "@" is user info; what
// remains at the end is host and port.
StepResult UrlParserMachine::authority(int c) {
    if (c == '@') {
        // Only the last "@" ends the user info; earlier ones belong to it.
        if (at_sign_seen_)
            buffer_.insert(0, "%40");
        at_sign_seen_ = true;
        // Only the first ":" separates name from password, later ones are encoded into the
        // password. The flag outlives an "@", so in "u:p@q@h" the "q" still goes to the password.
        for (char byte : buffer_) {
            if (byte == ':' && !password_token_seen_) {
                password_token_seen_ = true;
                continue;
            }
            percent_encode_append(password_token_seen_ ? url_.password : url_.username,
                                  static_cast<unsigned char>(byte), EncodeSet::Userinfo);
        }
        buffer_.clear();
        return StepResult::Continue;
    }
    if (ends_component(c)) {
        if (at_sign_seen_ && buffer_.empty())
            return StepResult::Fail;
        // The host state reads the buffered text again from the input.
        pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = ParserState::Host;
        return StepResult::Continue;
    }
    buffer_.push_back(static_cast<char>(c));
    return StepResult::Continue;
}

StepResult UrlParserMachine::host(int c) {
    HostKind kind = special() ? HostKind::Domain : HostKind::Opaque;
    // A colon inside brackets belongs to an IPv6 address; in "[::1]:8080" only the last one starts
    // the port.
    if (c == ':' && !inside_brackets_) {
        if (buffer_.empty())
            return StepResult::Fail;
        std::optional<std::string> parsed = parse_host(buffer_, kind);
        if (!parsed)
            return StepResult::Fail;
        url_.host = std::move(parsed);
        buffer_.clear();
        state_ = ParserState::Port;
        return StepResult::Continue;
    }
    if (ends_component(c)) {
        // The path start state has to see this byte too, since it may be the "/", "?" or "#" that
        // opens the next component.
        reprocess();
        if (special() && buffer_.empty())
            return StepResult::Fail;
        std::optional<std::string> parsed = parse_host(buffer_, kind);
        if (!parsed)
            return StepResult::Fail;
        url_.host = std::move(parsed);
        buffer_.clear();
        state_ = ParserState::PathStart;
        return StepResult::Continue;
    }
    if (c == '[')
        inside_brackets_ = true;
    if (c == ']')
        inside_brackets_ = false;
    buffer_.push_back(static_cast<char>(c));
    return StepResult::Continue;
}

StepResult UrlParserMachine::port(int c) {
    if (is_ascii_digit(c)) {
        buffer_.push_back(static_cast<char>(c));
        return StepResult::Continue;
    }
    if (!ends_component(c))
        return StepResult::Fail;
    if (!buffer_.empty()) {
        std::uint32_t value = 0;
        // Checking after each digit keeps the value at 655359 or less, so no length of input
        // overflows it. "65536" fails on its last digit, and leading zeros do no harm.
        for (char digit : buffer_) {
            value = value * 10 + static_cast<std::uint32_t>(digit - '0');
            if (value > 65535)
                return StepResult::Fail;
        }
        auto port_value = static_cast<std::uint16_t>(value);
        // A scheme without a default port compares unequal to any number and so keeps the port it
        // was given.
        if (default_port(url_.scheme) == port_value)
            url_.port.reset();
        else
            url_.port = port_value;
        buffer_.clear();
    }
    state_ = ParserState::PathStart;
    reprocess();
    return StepResult::Continue;
}

} // namespace tovik::url
