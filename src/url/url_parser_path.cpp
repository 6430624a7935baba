// The states from the file scheme's host on: path, opaque path, query and fragment.
#include "url/ascii.h"
#include "url/host_parser.h"
#include "url/percent_encoding.h"
#include "url/url_parser_machine.h"

namespace tovik::url {

// Reached both for "file:" in the input and for relative input against a file base, so the scheme
// is set here again.
StepResult UrlParserMachine::file(int c) {
    set_scheme("file");
    url_.host = std::string();
    if (c == '/' || c == '\\') {
        state_ = ParserState::FileSlash;
        return StepResult::Continue;
    }
    if (!base_ || base_->scheme != "file") {
        state_ = ParserState::Path;
        reprocess();
        return StepResult::Continue;
    }
    // From here the input is relative to a file base. Empty input keeps its host, path and query,
    // "?" replaces the query, and "#" only adds a fragment.
    url_.host = base_->host;
    url_.path = base_->path;
    url_.query = base_->query;
    if (c == '?') {
        start_query();
    } else if (c == '#') {
        start_fragment();
    } else if (c != end_of_input) {
        url_.query.reset();
        // A relative "C:/x" replaces the base's whole path, drive letter included.
        if (starts_with_windows_drive_letter(rest()))
            url_.path.clear();
        else
            shorten_path(url_.path, PathScheme::File);
        state_ = ParserState::Path;
        reprocess();
    }
    return StepResult::Continue;
}

StepResult UrlParserMachine::file_slash(int c) {
    if (c == '/' || c == '\\') {
        state_ = ParserState::FileHost;
        return StepResult::Continue;
    }
    // After a single slash the host still comes from a file base, but of its path at most the
    // drive is kept. An input with its own drive, like "/D:/z", replaces that one.
    if (base_ && base_->scheme == "file") {
        url_.host = base_->host;
        // "/x" against "file:///C:/y" stays on drive C.
        if (!starts_with_windows_drive_letter(rest()) && !base_->path.empty() &&
            is_normalized_windows_drive_letter(base_->path[0]))
            url_.path.push_back(base_->path[0]);
    }
    state_ = ParserState::Path;
    reprocess();
    return StepResult::Continue;
}

StepResult UrlParserMachine::file_host(int c) {
    if (c != end_of_input && c != '/' && c != '\\' && c != '?' && c != '#') {
        buffer_.push_back(static_cast<char>(c));
        return StepResult::Continue;
    }
    // The byte that ended the host is seen again by the next state, whichever branch is taken.
    reprocess();
    if (is_windows_drive_letter(buffer_)) {
        // "file://C:/x" names a drive, not a host: the buffer stays and becomes the first segment.
        state_ = ParserState::Path;
        return StepResult::Continue;
    }
    if (buffer_.empty()) {
        url_.host = std::string();
        state_ = ParserState::PathStart;
        return StepResult::Continue;
    }
    std::optional<std::string> parsed = parse_host(buffer_, HostKind::Domain);
    if (!parsed)
        return StepResult::Fail;
    if (*parsed == "localhost")
        parsed->clear();
    url_.host = std::move(parsed);
    buffer_.clear();
    state_ = ParserState::PathStart;
    return StepResult::Continue;
}

StepResult UrlParserMachine::path_start(int c) {
    if (special()) {
        state_ = ParserState::Path;
        // The leading slash is consumed here; read again, it would end an empty first segment.
        if (c != '/' && c != '\\')
            reprocess();
    } else if (c == '?') {
        start_query();
    } else if (c == '#') {
        start_fragment();
    } else if (c != end_of_input) {
        state_ = ParserState::Path;
        if (c != '/')
            reprocess();
    }
    return StepResult::Continue;
}

// Collects one encoded segment in the buffer and settles it at a slash, "?", "#" or the end of
// input.
StepResult UrlParserMachine::path(int c) {
    bool slash = is_slash(c);
    if (!slash && c != end_of_input && c != '?' && c != '#') {
        percent_encode_append(buffer_, static_cast<unsigned char>(c), EncodeSet::Path);
        return StepResult::Continue;
    }
    // Dot segments may be percent-encoded: in "/a/./b/%2e%2E/c" the "." adds nothing, "%2e%2E"
    // removes "b", and "/a/c" remains.
    if (is_double_dot_segment(buffer_)) {
        shorten_path(url_.path, path_scheme());
        // "/a/.." ends in a directory: keep the trailing slash.
        if (!slash)
            url_.path.emplace_back();
    } else if (is_single_dot_segment(buffer_)) {
        if (!slash)
            url_.path.emplace_back();
    } else {
        // Only the first segment of a file URL can be a drive; "C|" is stored as "C:".
        if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_))
            buffer_[1] = ':';
        // Empty segments are stored too, which keeps the double slash of "/a//b" and the trailing
        // one of "/a/".
        url_.path.push_back(buffer_);
    }
    buffer_.clear();
    if (c == '?')
        start_query();
    else if (c == '#')
        start_fragment();
    return StepResult::Continue;
}

// The path is one string, so slashes and dots have no special meaning and are appended like other
// text.
StepResult UrlParserMachine::opaque_path(int c) {
    if (c == '?') {
        start_query();
    } else if (c == '#') {
        start_fragment();
    } else if (c == ' ') {
        // A space before "?" or "#" is encoded so that the path never ends in a bare space, which
        // would not survive a round trip through the serialization.
        int after = next();
        *url_.opaque_path += (after == '?' || after == '#') ? "%20" : " ";
    } else if (c != end_of_input) {
        percent_encode_append(*url_.opaque_path, static_cast<unsigned char>(c),
                              EncodeSet::C0Control);
    }
    return StepResult::Continue;
}

StepResult UrlParserMachine::query(int c) {
    if (c == '#') {
        start_fragment();
    } else if (c != end_of_input) {
        // The scheme decides about the apostrophe: "?q='1'" becomes "?q=%271%27" for https and
        // stays as it is for "tovik".
        percent_encode_append(*url_.query, static_cast<unsigned char>(c),
                              special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
    }
    return StepResult::Continue;
}

// Nothing ends a fragment but the input, so a further "#" or "?" is part of it.
StepResult UrlParserMachine::fragment(int c) {
    if (c != end_of_input)
        percent_encode_append(*url_.fragment, static_cast<unsigned char>(c), EncodeSet::Fragment);
    return StepResult::Continue;
}

} // namespace tovik::url
