/*
 * Checks one table of JSON values against the answer expected for each. The accepted rows cover
 * every kind that may cross, and each refused row holds a single misfit, so a failing row points
 * at the one rule that broke.
 */
#include "window_shell/function_arguments.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tovik::shell {
namespace {

using json = nlohmann::json;

TEST(FunctionArguments, OnlyObjectsStringsAndFiniteNumbersFit) {
    struct Row {
        const char* name;
        json value;
        bool fits;
    };
    // The JSON library turns a braced list into an object when each element is a pair that starts
    // with a string, so {{"flag", false}} is an object with one key. The strings with a NUL need
    // their explicit length, or they would be cut at the NUL and pass.
    const Row rows[] = {
        {"terminal output", {{"data", "ls\r\n\x1b[1;34mbin\x1b[0m سلام"}, {"id", 3}}, true},
        {"empty object", json::object(), true},
        {"nested objects", {{"a", {{"b", {{"c", "d"}}}}}}, true},
        {"negative, unsigned and fractional numbers",
         {{"a", -1}, {"b", std::numeric_limits<std::uint64_t>::max()}, {"c", 0.25}},
         true},
        {"a bare string", "text", true},
        {"a bare number", 7, true},
        {"a boolean", {{"flag", false}}, false},
        {"null", {{"none", nullptr}}, false},
        {"an array", {{"list", json::array()}}, false},
        {"a NUL inside a string", {{"data", std::string("a\0b", 3)}}, false},
        {"a NUL inside a key", {{std::string("k\0", 2), 1}}, false},
        {"ill-formed UTF-8", {{"data", "\xC3("}}, false},
        {"ill-formed UTF-8 in a key", {{"\xFF", 1}}, false},
        {"not a number", {{"x", std::numeric_limits<double>::quiet_NaN()}}, false},
        {"infinity", {{"x", std::numeric_limits<double>::infinity()}}, false},
        {"a misfit deep down", {{"a", {{"b", {{"c", true}}}}}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fits_function_arguments(row.value), row.fits);
    }
}

} // namespace
} // namespace tovik::shell
