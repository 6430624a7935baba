// The decoder of the base64 text in which pages send a download's bytes.
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>

namespace tovik::downloads {

// The standard alphabet (not the URL-safe one). Tab, line feed, carriage return and space are
// skipped; the first "=" ends the text, unchecked after it; any other byte fails the whole text
// with "bad base64". Bits that do not fill a last byte are dropped. The bytes come back in a
// string, sized from the input once.
Result<std::string> decode_base64(std::string_view text);

} // namespace tovik::downloads
