// Remote origin patterns of the access table, in the constructor-string form of the WHATWG URL
// Pattern standard ("https://*.example.com"). Supported: literal text, "*" and named groups
// (":name") in every component. Regexp groups, "{...}" groups and modifiers fail to compile, so
// that a pattern we cannot honour stops the build instead of matching something else.
#pragma once

#include "common/result.h"
#include "url/url.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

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
    struct Components;
    UrlPattern(std::string source, std::shared_ptr<const Components> components)
        : source_(std::move(source)), components_(std::move(components)) {}

    std::string source_;
    // Immutable once compiled, so copies share it.
    std::shared_ptr<const Components> components_;
};

} // namespace tovik::manifest
