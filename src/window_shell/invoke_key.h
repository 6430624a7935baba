// The per-launch invoke key: 16 random bytes in Z85, drawn once. It is written into the bridge of
// every page and never logged, shown or stored.
#pragma once

#include "common/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovik::shell {

// Z85 (ZeroMQ RFC 32) of a byte string whose length is a multiple of four.
std::string z85_encode(std::string_view bytes);

Result<std::string> draw_invoke_key();

// Compares in time that depends only on the lengths, so that a page cannot find the key by timing.
bool keys_equal(std::string_view expected, std::string_view given);

} // namespace tovik::shell
