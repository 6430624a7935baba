/*
 * Checks lower_case on rows of input and expected text, including a letter whose result depends on
 * its neighbours.
 */
#include "platform/text/unicode_lower.h"

#include <gtest/gtest.h>

namespace tovik::text {
namespace {

TEST(UnicodeLower, FullMappingInTheRootLocale) {
    // The last row splits its literals because a hex escape would take the B or b after it as
    // another digit.
    const struct {
        std::string_view in, out;
    } rows[] = {
        {"ABC.TXT", "abc.txt"},
        {"Äpfel", "äpfel"},
        {"İstanbul", "i\xcc\x87stanbul"}, // not the Turkish dotless form
        {"ΣΑΣ", "σας"},                   // final sigma by context
        {"گزارش.PDF", "گزارش.pdf"},
        {"", ""},
        {"a\xef\xbf\xbd"
         "B",
         "a\xef\xbf\xbd"
         "b"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(lower_case(row.in), row.out) << row.in;
}

} // namespace
} // namespace tovik::text
