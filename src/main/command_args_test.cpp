#include "main/command_args.h"

#include <gtest/gtest.h>

namespace tovik::app {
namespace {

using nlohmann::json;

Result<DecodedArgs> decode(ArgKind kind, const json& args) {
    return decode_args("cmd", {ArgDescriptor{kind, "k"}}, args, nullptr);
}

std::string error_of(ArgKind kind, std::string_view args_text) {
    auto decoded = decode(kind, json::parse(args_text));
    return decoded ? "" : decoded.error().text();
}

TEST(CommandArgs, UnsignedKindsRefuseWhatDoesNotFit) {
    const std::string prefix = "invalid args `k` for command `cmd`: ";
    struct Row {
        ArgKind kind;
        std::string_view args;
        std::string error; // empty: accepted
    };
    const Row rows[] = {
        {ArgKind::U16, R"({"k": 65535})", ""},
        {ArgKind::U16, R"({"k": 0})", ""},
        {ArgKind::U16, R"({"k": 70000})", prefix + "invalid value: integer `70000`, expected u16"},
        {ArgKind::U16, R"({"k": -1})", prefix + "invalid value: integer `-1`, expected u16"},
        {ArgKind::U16, R"({"k": 1.5})",
         prefix + "invalid type: floating point `1.5`, expected u16"},
        {ArgKind::U16, R"({"k": 1e3})",
         prefix + "invalid type: floating point `1000.0`, expected u16"},
        {ArgKind::U16, R"({"k": 3.0})",
         prefix + "invalid type: floating point `3.0`, expected u16"},
        {ArgKind::U16, R"({"k": "3"})", prefix + "invalid type: string \"3\", expected u16"},
        {ArgKind::U16, R"({"k": null})", prefix + "invalid type: null, expected u16"},
        {ArgKind::U16, R"({})", prefix + "command cmd missing required key k"},
        {ArgKind::U32, R"({"k": 4294967295})", ""},
        {ArgKind::U32, R"({"k": true})", prefix + "invalid type: boolean `true`, expected u32"},
        {ArgKind::OptionalU16, R"({"k": null})", ""},
        {ArgKind::OptionalU16, R"({})", ""},
        {ArgKind::OptionalU16, R"({"k": 70000})",
         prefix + "invalid value: integer `70000`, expected u16"},
        {ArgKind::OptionalU64, R"({"k": 18446744073709551615})", ""},
        {ArgKind::OptionalU64, R"({"k": -5})",
         prefix + "invalid value: integer `-5`, expected u64"},
        {ArgKind::OptionalRate, R"({"k": "fast"})",
         prefix + "invalid type: string \"fast\", expected f32"},
        {ArgKind::OptionalFlag, R"({"k": 1})",
         prefix + "invalid type: integer `1`, expected a boolean"},
        {ArgKind::OptionalFloat, R"({"k": [1]})", prefix + "invalid type: sequence, expected f64"},
        {ArgKind::Text, R"({"k": {}})", prefix + "invalid type: map, expected a string"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.args));
        EXPECT_EQ(error_of(row.kind, row.args), row.error);
    }
}

TEST(CommandArgs, OptionalKindsTakeTheirDefaults) {
    for (const char* args : {"{}", R"({"k": null})", "[1, 2]", "\"text\""}) {
        SCOPED_TRACE(args);
        auto parsed = json::parse(args);
        EXPECT_EQ(decode(ArgKind::OptionalRate, parsed)->get<float>(0), 1.0f);
        EXPECT_EQ(decode(ArgKind::OptionalFlag, parsed)->get<bool>(0), false);
        EXPECT_EQ(decode(ArgKind::OptionalLimit, parsed)->get<std::size_t>(0), 500u);
        EXPECT_FALSE(decode(ArgKind::OptionalText, parsed)->get<std::optional<std::string>>(0));
        EXPECT_FALSE(decode(ArgKind::OptionalU16, parsed)->get<std::optional<std::uint16_t>>(0));
    }
    EXPECT_EQ(decode(ArgKind::OptionalRate, json{{"k", 1.234}})->get<float>(0), 1.234f);
    EXPECT_EQ(decode(ArgKind::OptionalU16, json{{"k", 7}})->get<std::optional<std::uint16_t>>(0),
              7);
    // A raw body refuses optional keys too.
    auto bytes =
        decode_args("cmd", {ArgDescriptor{ArgKind::OptionalText, "k"}}, shell::RawBytes{}, nullptr);
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error().text(), "invalid args `k` for command `cmd`: command cmd expected a "
                                    "value for key k but the IPC call used a bytes payload");
}

TEST(CommandArgs, TheFirstFailureEndsDecoding) {
    std::vector<ArgDescriptor> descriptors = {{ArgKind::U32, "id"}, {ArgKind::Text, "data"}};
    auto decoded = decode_args("pty_write", descriptors, json{{"id", "1"}}, nullptr);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().text(), "invalid args `id` for command `pty_write`: invalid type: "
                                      "string \"1\", expected u32");
    decoded = decode_args("pty_write", descriptors, json{{"id", 1}}, nullptr);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().text(), "invalid args `data` for command `pty_write`: command "
                                      "pty_write missing required key data");
}

} // namespace
} // namespace tovik::app
