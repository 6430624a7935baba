#include "window_shell/page_call.h"

#include <gtest/gtest.h>

namespace tovik::shell {
namespace {

TEST(PageCall, ReadsWellFormedCalls) {
    auto parsed = parse_page_call(
        R"({"cmd":"pty_write","callback":1,"error":2,"key":"k","payload":{"id":3}})");
    auto* call = std::get_if<PageCall>(&parsed);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->command, "pty_write");
    EXPECT_EQ(call->callback_id, 1u);
    EXPECT_EQ(call->error_id, 2u);
    EXPECT_EQ(call->key, "k");
    EXPECT_EQ(std::get<nlohmann::json>(call->args), nlohmann::json({{"id", 3}}));

    parsed = parse_page_call(R"({"cmd":"x","callback":1,"error":2,"key":"","bytes":"AAEC/w=="})");
    call = std::get_if<PageCall>(&parsed);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(std::get<RawBytes>(call->args).bytes, std::string("\x00\x01\x02\xff", 4));
    EXPECT_EQ(call->key, ""); // an empty key is a wrong key, decided by admission
}

TEST(PageCall, LoneSurrogateEscapesReadAsReplacementCharacters) {
    const struct {
        std::string_view data; // as JSON.stringify writes it
        std::string_view read;
    } rows[] = {
        {R"(a\uD800b)", "a\uFFFDb"},
        {R"(a\udc00)", "a\uFFFD"},
        {R"(\uD83D\uDE00)", "\U0001F600"},   // a pair stays one character
        {R"(\uDE00\uD83D)", "\uFFFD\uFFFD"}, // the wrong way round: two lone ones
        {R"(\uD83D\uD83D\uDE00)", "\uFFFD\U0001F600"},
        {R"(\\uD800)", "\\uD800"}, // an escaped backslash, then plain text
        {R"(\"\uD800\")", "\"\uFFFD\""},
        {R"(\u00e9)", "\u00E9"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.data));
        auto parsed = parse_page_call(
            R"({"cmd":"pty_write","callback":1,"error":2,"key":"k","payload":{"data":")" +
            std::string(row.data) + R"(","k\uD800":1}})");
        auto* call = std::get_if<PageCall>(&parsed);
        ASSERT_NE(call, nullptr) << std::get<MalformedCall>(parsed).text;
        const auto& args = std::get<nlohmann::json>(call->args);
        EXPECT_EQ(args["data"], row.read);
        EXPECT_TRUE(args.contains("k\uFFFD"));
    }
}

TEST(PageCall, DeepAndOversizedCallsAreAnswered) {
    const std::string head = R"({"callback":1,"error":2,"cmd":"x","key":"k","payload":)";
    auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']');
    };
    const struct {
        std::string message;
        std::optional<std::string> refusal;
    } rows[] = {
        {head + nested(100) + "}", std::nullopt},
        {head + nested(100000) + "}", "malformed call: nested more than 128 levels deep"},
        {head + R"({"a":)" + nested(200) + "}}",
         "malformed call: nested more than 128 levels deep"},
        {R"({"callback":1,"error":2,"key":"k","refused":"oversized"})",
         "malformed call: larger than 64 MiB"},
        {R"({"callback":1,"error":2,"key":"k","refused":"unreadable"})",
         "malformed call: not JSON, or nested too deeply"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message.substr(0, 80));
        auto parsed = parse_page_call(row.message);
        if (!row.refusal) {
            EXPECT_NE(std::get_if<PageCall>(&parsed), nullptr);
            continue;
        }
        auto* malformed = std::get_if<MalformedCall>(&parsed);
        ASSERT_NE(malformed, nullptr);
        EXPECT_EQ(malformed->error_id, 2u);
        EXPECT_EQ(malformed->text, *row.refusal);
    }
}

TEST(PageCall, RefusesMalformedCalls) {
    struct Row {
        std::string_view message;
        bool answerable;
        std::string_view text;
    };
    const Row rows[] = {
        {"not json", false, "malformed call: not a JSON object"},
        {"[1,2]", false, "malformed call: not a JSON object"},
        {R"({"cmd":"x","callback":"1","error":2,"key":"k"})", false,
         "malformed call: callback and error ids must be numbers"},
        {R"({"cmd":"x","callback":1,"error":-2,"key":"k"})", false,
         "malformed call: callback and error ids must be numbers"},
        {R"({"cmd":"x","callback":1,"error":4294967296,"key":"k"})", false,
         "malformed call: callback and error ids must be numbers"},
        {R"({"callback":1,"error":2,"key":"k"})", true, "malformed call: no command name"},
        {R"({"cmd":"x","callback":1,"error":2})", true, "malformed call: no invoke key"},
        {R"({"cmd":"x","callback":1,"error":2,"key":7})", true, "malformed call: no invoke key"},
        {R"({"cmd":"x","callback":1,"error":2,"key":"k","bytes":"**"})", true,
         "malformed call: the raw body is not base64"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.message));
        auto parsed = parse_page_call(row.message);
        auto* malformed = std::get_if<MalformedCall>(&parsed);
        ASSERT_NE(malformed, nullptr);
        EXPECT_EQ(malformed->error_id.has_value(), row.answerable);
        EXPECT_EQ(malformed->text, row.text);
    }
}

} // namespace
} // namespace tovik::shell
