// Remote origin patterns of the access table, in the constructor-string form of the WHATWG URL
// Pattern standard ("https://*.example.com"). Supported: literal text, "*" and named groups
// (":name") in every component. Regexp groups, "{...}" groups and modifiers fail to compile, so
// that a pattern we cannot honour stops the build instead of matching something else.
#pragma once

#include "common/result.h"
#include "url/url.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::manifest {

enum class UrlComponent : std::size_t {
    Protocol,
    Username,
    Password,
    Hostname,
    Port,
    Pathname,
    Search,
    Hash,
};
inline constexpr std::size_t url_component_count = 8;

class UrlPattern {
  public:
    // Completes what the text leaves out: user name, password, and an absent, empty or "/" path
    // become "*", an absent or empty query or fragment "*"; a host without a port gets the empty
    // port, which only the scheme's default port (elided by the URL parser) matches.
    static Result<UrlPattern> compile(std::string_view constructor_string);

    bool test(const url::Url& url) const;

    const std::string& source() const { return source_; }
    // The completed, canonical pattern of one component, as the standard's getters show it.
    std::string component(UrlComponent which) const;

  private:
    enum class PartKind { Fixed, FullWildcard, Segment };
    struct Part {
        PartKind kind = PartKind::Fixed;
        std::string text; // the fixed text, or the group's name
    };
    struct CompiledComponent {
        std::vector<Part> parts;
        char separator = 0; // what a named group cannot span; 0 for none
        bool matches(std::string_view value) const;
    };

    UrlPattern() = default;

    std::string source_;
    std::array<CompiledComponent, url_component_count> components_;
};

} // namespace tovik::manifest
