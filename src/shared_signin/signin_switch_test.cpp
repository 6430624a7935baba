/*
 * Tests the switch through shared_signin_enabled_by, so the process's own environment plays no
 * part.
 */
#include "shared_signin/signin_switch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace tovik::signin {
namespace {

TEST(SigninSwitch, Table) {
    // Only a single "0" left after trimming turns it off; "00" stays on, as the comparison is of
    // text and not of numbers.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, true},
        {"0", false},
        {" 0 ", false},
        {"\t0\n", false},
        {"\xC2\xA0"
         "0",
         false},
        {"00", true},
        {"false", true},
        {"", true},
        {"no", true},
        {"1", true},
        {"\xFF"
         "0",
         true},
    };
    for (const auto& [value, on] : cases)
        EXPECT_EQ(shared_signin_enabled_by(value), on) << value.value_or("<unset>");
}

} // namespace
} // namespace tovik::signin
