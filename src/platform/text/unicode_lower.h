// Lower-casing text the same way everywhere, whatever the user's locale.
#pragma once

#include <string>
#include <string_view>

namespace tovik::text {

// The full Unicode lower-case mapping of UTF-8 text (ICU, root locale), so "İ" becomes "i̇" as
// it does everywhere and not as in Turkish. Text ICU cannot take comes back unchanged.
std::string lower_case(std::string_view utf8);

} // namespace tovik::text
