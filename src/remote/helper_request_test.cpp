#include "remote/helper_request.h"

#include <gtest/gtest.h>

namespace tovik::remote {
namespace {

TEST(HelperRequest, RoundTripsWhatTheApplicationSends) {
    const std::string passwords[] = {"plain-password", "with blanks and $(shell) `chars`;|&",
                                     "line one\nline two\n", "\n\nleading\r\n"};
    for (const std::string& password : passwords) {
        SCOPED_TRACE(password);
        const auto decoded =
            decode_helper_request(encode_helper_request({ElevatedTask::SetPassword, password}));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->engine_arguments(), (std::vector<std::string>{"--password", password}));
    }
    const auto install = decode_helper_request(encode_helper_request({}));
    ASSERT_TRUE(install.has_value());
    EXPECT_EQ(install->engine_arguments(), std::vector<std::string>{"--install-service"});
}

TEST(HelperRequest, RefusesAnythingElse) {
    const std::string refused[] = {
        "",
        "--install-service",
        "--install-service\nextra",
        "--password\nshort",
        "--password\nhas a ' quote",
        std::string("--password\nhas a \0 NUL", 22),
        "--password\nan overlong \xC0\xA2 quote",
        "--tovik-info\n",
        "/usr/bin/anything\n",
        "--password",
    };
    for (const std::string& input : refused) {
        SCOPED_TRACE(input);
        EXPECT_FALSE(decode_helper_request(input).has_value());
    }
}

} // namespace
} // namespace tovik::remote
