// Whether a text names the product, in Latin or in Persian script, ignoring case.
#pragma once

#include <string>
#include <string_view>

namespace tovik::dolmek {

// Full Unicode lower-casing of UTF-8 text (ill-formed bytes replaced).
std::string lower_case(std::string_view text);

bool names_product(std::string_view text);

} // namespace tovik::dolmek
