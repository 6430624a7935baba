#include "common/quoted_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace tovik {
namespace {

// The JSON form must read back, by a strict JSON reader, as the text it was written from, and be
// ASCII; the script form may keep controls as they are.
TEST(QuotedText, JsonStringsReadBackAsTheirTextInAscii) {
    const std::string controls = "tab\tbell\a" + std::string(1, '\0') + "esc\x1b";
    const std::string persian = "\u067e\u0627\u06cc\u0627\u0646\u0647 \u2028 \U0001F600";
    struct Row {
        std::string text;
        std::string read_back;
    };
    const Row rows[] = {
        {"", ""},
        {"plain", "plain"},
        {"quote \" and \\ backslash", "quote \" and \\ backslash"},
        {controls, controls},
        {"line\nreturn\rend", "line\nreturn\rend"},
        {persian, persian},
        // One U+FFFD a byte that is not UTF-8, as the writer has always replaced them.
        {"bad \xff byte \xe2\x82 cut", "bad \uFFFD byte \uFFFD\uFFFD cut"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        std::string json;
        append_json_string(json, row.text);
        for (unsigned char c : json)
            EXPECT_TRUE(c >= 0x20 && c < 0x80) << static_cast<int>(c);
        EXPECT_EQ(nlohmann::json::parse(json).get<std::string>(), row.read_back);
        EXPECT_EQ(json_string_length(row.text), json.size());
    }
}

TEST(QuotedText, ScriptStringsKeepControlsButNotLineEnds) {
    std::string script;
    append_js_string(script, "a\x1b[0m\nb\r");
    EXPECT_EQ(script, "\"a\x1b[0m\\nb\\r\"");
    std::string with_nul;
    append_js_string(with_nul, std::string_view("x\0y", 3));
    EXPECT_EQ(with_nul, "\"x\\u0000y\"");
}

} // namespace
} // namespace tovik
