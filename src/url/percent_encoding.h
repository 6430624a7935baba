// Percent-encoding of URL components. Every byte at or above 0x7F is encoded in every set, so UTF-8
// input can be encoded byte by byte.
#pragma once

#include <string>
#include <string_view>

namespace tovik::url {

enum class EncodeSet {
    C0Control,    // opaque hosts and opaque paths
    Fragment,     // after "#"
    Query,        // after "?" for non-special schemes
    SpecialQuery, // after "?" for special schemes: "'" too
    Path,         // list path segments
    Userinfo,     // username and password
};

void percent_encode_append(std::string& out, unsigned char byte, EncodeSet set);
std::string percent_encode(std::string_view input, EncodeSet set);
// "%XY" with two hex digits becomes the byte; any other "%" stays as it is.
std::string percent_decode(std::string_view input);

} // namespace tovik::url
