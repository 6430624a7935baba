/*
 * Runs the URL state machine over one input and returns the filled Url or a failure. The text is
 * cleaned first, then fed byte by byte to the method for the current state. Those methods share
 * the pointer, a text buffer and the URL being built, and they choose the next state. Setting the
 * scheme also settles whether it is special, which decides how backslashes, hosts and queries are
 * read, so it has to happen before those states run.
 */
#include "url/url.h"

#include "url/ascii.h"
#include "url/special_scheme.h"
#include "url/url_parser_machine.h"
#include "common/utf8.h"

namespace tovik::url {
namespace {

// Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere, so that a URL
// pasted across lines still parses.
std::string clean_input(std::string_view input) {
    std::size_t start = 0;
    std::size_t end = input.size();
    while (start < end && static_cast<unsigned char>(input[start]) <= 0x20)
        ++start;
    while (end > start && static_cast<unsigned char>(input[end - 1]) <= 0x20)
        --end;
    std::string kept;
    kept.reserve(end - start);
    for (char c : input.substr(start, end - start)) {
        if (c != '\t' && c != '\n' && c != '\r')
            kept.push_back(c);
    }
    // Decoding comes last, on the kept bytes, and gives the machine the well-formed UTF-8 its
    // constructor asks for.
    return decode_utf8_lossy(kept);
}

} // namespace

bool UrlParserMachine::run() {
    // Signed, like pointer_, because a state may set the pointer to -1 to start over; the loop's
    // increment then brings it to 0.
    const auto size = static_cast<std::ptrdiff_t>(input_.size());
    // States that reprocess move pointer_ back; the end of input is seen until a state stops
    // asking for it.
    for (pointer_ = 0; pointer_ <= size; ++pointer_) {
        // The loop runs one step past the last byte, so that a state can finish its pending
        // component on end_of_input.
        int c = pointer_ < size
                    ? static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)])
                    : end_of_input;
        if (step(c) == StepResult::Fail)
            return false;
    }
    return true;
}

StepResult UrlParserMachine::step(int c) {
    switch (state_) {
    case ParserState::SchemeStart:
        return scheme_start(c);
    case ParserState::Scheme:
        return scheme(c);
    case ParserState::NoScheme:
        return no_scheme(c);
    case ParserState::SpecialRelativeOrAuthority:
        return special_relative_or_authority(c);
    case ParserState::PathOrAuthority:
        return path_or_authority(c);
    case ParserState::Relative:
        return relative(c);
    case ParserState::RelativeSlash:
        return relative_slash(c);
    case ParserState::SpecialAuthoritySlashes:
        return special_authority_slashes(c);
    case ParserState::SpecialAuthorityIgnoreSlashes:
        return special_authority_ignore_slashes(c);
    case ParserState::Authority:
        return authority(c);
    case ParserState::Host:
        return host(c);
    case ParserState::Port:
        return port(c);
    case ParserState::File:
        return file(c);
    case ParserState::FileSlash:
        return file_slash(c);
    case ParserState::FileHost:
        return file_host(c);
    case ParserState::PathStart:
        return path_start(c);
    case ParserState::Path:
        return path(c);
    case ParserState::OpaquePath:
        return opaque_path(c);
    case ParserState::Query:
        return query(c);
    case ParserState::Fragment:
        return fragment(c);
    }
    return StepResult::Fail;
}

int UrlParserMachine::next() const {
    auto at = static_cast<std::size_t>(pointer_ + 1);
    return at < input_.size() ? static_cast<unsigned char>(input_[at]) : end_of_input;
}

std::string_view UrlParserMachine::rest() const {
    auto at = static_cast<std::size_t>(pointer_);
    return at < input_.size() ? std::string_view(input_).substr(at) : std::string_view();
}

bool UrlParserMachine::ends_component(int c) const {
    return c == end_of_input || c == '/' || c == '?' || c == '#' || (special_ && c == '\\');
}

// The only place that writes the scheme, which keeps special_ in step with it.
void UrlParserMachine::set_scheme(std::string scheme) {
    url_.scheme = std::move(scheme);
    special_ = is_special_scheme(url_.scheme);
}

PathScheme UrlParserMachine::path_scheme() const {
    return url_.scheme == "file" ? PathScheme::File : PathScheme::Other;
}

// Needs a base: the relative states that call this are entered only when there is one.
void UrlParserMachine::copy_base_authority() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
}

// The empty string replaces a query copied from the base, and it makes a bare "?" an empty query,
// not an absent one. The query state appends to it without a check.
void UrlParserMachine::start_query() {
    url_.query = std::string();
    state_ = ParserState::Query;
}

void UrlParserMachine::start_fragment() {
    url_.fragment = std::string();
    state_ = ParserState::Fragment;
}

Result<Url> parse(std::string_view input, const Url* base) {
    UrlParserMachine machine(clean_input(input), base);
    if (!machine.run())
        return Error::message("invalid URL");
    // The URL is a member of the local machine, so it is moved out before the machine goes away.
    return std::move(machine.url());
}

} // namespace tovik::url
