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
