// The parser's state machine, shared by the files that hold its states. Private to src/url.
#pragma once

#include "url/path_segments.h"
#include "url/url.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace tovik::url {

enum class ParserState {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

enum class StepResult { Continue, Fail };

class UrlParserMachine {
  public:
    // `input` is already stripped, free of tabs and newlines, and well-formed UTF-8.
    UrlParserMachine(std::string input, const Url* base) : input_(std::move(input)), base_(base) {}

    bool run();
    Url& url() { return url_; }

  private:
    StepResult step(int c);

    // url_parser_authority.cpp
    StepResult scheme_start(int c);
    StepResult scheme(int c);
    StepResult no_scheme(int c);
    StepResult special_relative_or_authority(int c);
    StepResult path_or_authority(int c);
    StepResult relative(int c);
    StepResult relative_slash(int c);
    StepResult special_authority_slashes(int c);
    StepResult special_authority_ignore_slashes(int c);
    StepResult authority(int c);
    StepResult host(int c);
    StepResult port(int c);

    // url_parser_path.cpp
    StepResult file(int c);
    StepResult file_slash(int c);
    StepResult file_host(int c);
    StepResult path_start(int c);
    StepResult path(int c);
    StepResult opaque_path(int c);
    StepResult query(int c);
    StepResult fragment(int c);

    // The byte after the current one, or end_of_input.
    int next() const;
    // The input from the current byte on.
    std::string_view rest() const;
    // Makes the next step see the current byte again.
    void reprocess() { --pointer_; }
    bool special() const { return special_; }
    // "/" always, "\" too for special schemes.
    bool is_slash(int c) const { return c == '/' || (special_ && c == '\\'); }
    // The end of an authority or a path segment.
    bool ends_component(int c) const;
    void copy_base_authority();
    void set_scheme(std::string scheme);
    PathScheme path_scheme() const;
    void start_query();
    void start_fragment();

    std::string input_;
    const Url* base_;
    Url url_;
    ParserState state_ = ParserState::SchemeStart;
    std::string buffer_;
    std::ptrdiff_t pointer_ = 0;
    bool special_ = false;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
};

} // namespace tovik::url
