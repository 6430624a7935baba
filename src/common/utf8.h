// UTF-8 decoding for bytes that come from outside (process output, files) and may be ill-formed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovik {

// Decodes `bytes` as UTF-8, replacing each maximal ill-formed subpart with one U+FFFD, the same
// way browsers decode, so the text we show matches what the page would show for the same bytes.
std::string decode_utf8_lossy(std::string_view bytes);

// Whether `bytes` is well-formed UTF-8 throughout; quick for the mostly ASCII text of terminals.
bool is_well_formed_utf8(std::string_view bytes);

// How many bytes (0 to 3) at the very end of `bytes` are the valid but unfinished start of a
// multi-byte character. A streaming reader keeps them back and prepends them to its next read, so
// a character split across two reads is not turned into U+FFFD.
std::size_t utf8_incomplete_tail(std::string_view bytes);

} // namespace tovik
