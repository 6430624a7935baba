/*
 * Feeds information_result printed engine output and compares the JSON it answers. One table
 * covers which line is chosen and how installed, service and id are set; a second covers nesting
 * depth, with nested building the deep values; a last check fixes the order of keys in the written
 * text. No engine runs: the output is a string in each row.
 */
#include "remote/engine_info.h"

#include <gtest/gtest.h>

namespace tovik::remote {
namespace {

using nlohmann::json;

TEST(EngineInfo, TheLastObjectLineWithInstalledAndId) {
    struct Row {
        const char* name;
        std::string output;
        // A braced list becomes an object only if each element is a pair starting with a string,
        // so {1, 2} is the array [1,2].
        json expected;
    };
    // Without a true service the id is null even when the engine gave one. With service true and
    // no id, none is added. A broken last object line hides a good one above it.
    const Row rows[] = {
        {"nothing printed", "", {{"id", nullptr}, {"installed", true}}},
        {"no object line", "starting\nready", {{"id", nullptr}, {"installed", true}}},
        {"object in the middle of other lines",
         "engine 2.1\n{\"service\":true,\"id\":\"451 227\",\"version\":\"2.1\"}\ndone",
         {{"id", "451 227"}, {"installed", true}, {"service", true}, {"version", "2.1"}}},
        {"the later of two objects",
         "{\"service\":true,\"id\":1}\n{\"service\":true,\"id\":2}",
         {{"id", 2}, {"installed", true}, {"service", true}}},
        {"carriage returns and leading blanks",
         "line\r\n  \t{\"service\":true,\"id\":7}\r\nlast\r\n",
         {{"id", 7}, {"installed", true}, {"service", true}}},
        {"service false hides the id",
         "{\"service\":false,\"id\":7}",
         {{"id", nullptr}, {"installed", true}, {"service", false}}},
        {"service as a string is not true",
         "{\"service\":\"true\",\"id\":7}",
         {{"id", nullptr}, {"installed", true}, {"service", "true"}}},
        {"service absent", "{\"id\":7}", {{"id", nullptr}, {"installed", true}}},
        {"service true without id", "{\"service\":true}", {{"installed", true}, {"service", true}}},
        {"engine's installed is replaced",
         "{\"installed\":false,\"service\":true,\"id\":null}",
         {{"id", nullptr}, {"installed", true}, {"service", true}}},
        {"unparsable object line, not looked past",
         "{\"service\":true,\"id\":1}\n{not json",
         {{"id", nullptr}, {"installed", true}}},
        {"object line with trailing text",
         "{\"id\":1} extra",
         {{"id", nullptr}, {"installed", true}}},
        {"engine keys passed on",
         "{\"service\":true,\"id\":[1,2],\"peers\":{\"a\":1},\"name\":\"\xD8\xB3\"}",
         {{"id", {1, 2}},
          {"installed", true},
          {"name", "\xD8\xB3"},
          {"peers", {{"a", 1}}},
          {"service", true}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const json result = information_result(row.output);
        EXPECT_EQ(result, row.expected) << result.dump();
    }
}

// nested(2) is "[[]]"; depth 0 gives empty text, which is no JSON value.
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(EngineInfo, ALineNestedPastTheBridgeLimitIsNotJson) {
    const json empty = {{"id", nullptr}, {"installed", true}};
    struct Row {
        const char* name;
        std::string line;
        json expected;
    };
    // The outer object comes on top of the arrays: 128 inside it pass, 129 do not. Past the limit
    // the whole line counts as empty, so service and id are lost as well. The rows a hundred
    // thousand deep also need the refusal to get by without deep recursion.
    const Row rows[] = {
        {"at the limit",
         R"({"service":true,"id":1,"deep":)" + nested(128) + "}",
         {{"deep", json::parse(nested(128))}, {"id", 1}, {"installed", true}, {"service", true}}},
        {"one past the limit", R"({"service":true,"id":1,"deep":)" + nested(129) + "}", empty},
        {"objects count as arrays do",
         R"({"service":true,"id":1,"deep":)" + std::string(200, '[') + R"({"a":1})" +
             std::string(200, ']') + "}",
         empty},
        {"a hundred thousand deep", R"({"service":true,"id":1,"deep":)" + nested(100000) + "}",
         empty},
        {"a hundred thousand deep, never closed", "{\"a\":" + std::string(100000, '['), empty},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const json result = information_result("engine 2\n" + row.line + "\n");
        EXPECT_EQ(result, row.expected);
    }
}

TEST(EngineInfo, KeysAreWrittenInAscendingOrder) {
    // installed is set after parsing, yet stands between id and service: nlohmann::json keeps
    // object keys in a sorted map by default.
    EXPECT_EQ(information_result("{\"zeta\":1,\"service\":true,\"alpha\":2,\"id\":3}").dump(),
              R"({"alpha":2,"id":3,"installed":true,"service":true,"zeta":1})");
}

} // namespace
} // namespace tovik::remote
