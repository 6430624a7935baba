// The URL parser on any input, with its round-trip property: what it writes it reads back as
// itself. An input with a NUL byte is a base and a URL to resolve against it.
#include "url/url.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    tovik::Result<tovik::url::Url> base = tovik::Result<tovik::url::Url>(tovik::Error::message(""));
    if (std::size_t nul = input.find('\0'); nul != std::string_view::npos) {
        base = tovik::url::parse(input.substr(0, nul));
        input.remove_prefix(nul + 1);
    }
    auto url = tovik::url::parse(input, base ? &*base : nullptr);
    if (!url)
        return 0;
    const std::string href = url->href();
    auto again = tovik::url::parse(href);
    if (!again || again->href() != href)
        __builtin_trap();
    (void)url->origin();
    return 0;
}
