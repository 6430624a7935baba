/*
 * Builds operating-system errors from a table of errno values, with and without a context, and
 * compares their text, kind and code.
 */
#include "common/result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

namespace tovik {
namespace {

TEST(ErrorTest, OsErrorCarriesTheSystemTextAndCode) {
    struct Row {
        int code;
        // Empty selects the one-argument overload; an empty string would still put ": " in front.
        std::optional<std::string> context;
        std::string expected;
    };
    // The wording is the C library's untranslated text.
    const Row rows[] = {
        {ENOENT, std::nullopt, "No such file or directory (os error 2)"},
        {EACCES, std::nullopt, "Permission denied (os error 13)"},
        {ENOENT, "open /x", "open /x: No such file or directory (os error 2)"},
        {EACCES, "spawn /bin/x", "spawn /bin/x: Permission denied (os error 13)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        const Error error = row.context ? Error::os(row.code, *row.context) : Error::os(row.code);
        EXPECT_EQ(error.text(), row.expected);
        EXPECT_EQ(error.kind(), ErrorKind::Os);
        EXPECT_EQ(error.code(), row.code);
    }
}

} // namespace
} // namespace tovik
