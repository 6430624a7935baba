/*
 * Checks the percentage against a table of edge cases and the JSON payload against its exact text.
 */
#include "downloads/update_progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tovik::downloads {
namespace {

TEST(UpdateProgressTest, PercentByTheTable) {
    struct Case {
        std::uint64_t received, total;
        std::int32_t percent;
    };
    // The largest count over a total of 1 shows that the cap holds where the plain quotient would
    // overflow an int32.
    const auto max = std::numeric_limits<std::uint64_t>::max();
    const Case cases[] = {
        {0, 0, -1}, {5, 0, -1},      {1, 8, 13},      {1, 200, 1},
        {1, 3, 33}, {199, 200, 100}, {300, 200, 100}, {512, 2048, 25},
        {0, 10, 0}, {max, 1, 100},   {1, 1000, 0},    {5, 1000, 1}, // 0.5 % rounds away from zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.received) + " of " + std::to_string(c.total));
        EXPECT_EQ(progress_percent(c.received, c.total), c.percent);
    }
}

TEST(UpdateProgressTest, PayloadKeepsItsKeyOrder) {
    // Comparing dumped text rather than JSON values makes a changed key order fail too; the second
    // payload shows that a missing total is sent as 0 with percent -1.
    EXPECT_EQ(to_json(update_progress(512, 2048)).dump(),
              R"({"received":512,"total":2048,"percent":25})");
    EXPECT_EQ(to_json(update_progress(7, 0)).dump(), R"({"received":7,"total":0,"percent":-1})");
}

} // namespace
} // namespace tovik::downloads
