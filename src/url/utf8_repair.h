// The parser works on UTF-8 bytes; ill-formed sequences are replaced first so that every later step
// sees scalar values, as the standard's code-point input would give.
#pragma once

#include <string>
#include <string_view>

namespace tovik::url {

// Each maximal ill-formed subpart becomes U+FFFD.
std::string repair_utf8(std::string_view input);

} // namespace tovik::url
