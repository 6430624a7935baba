/*
 * Checks the directory's name, the marker's text and the refusals in the shared temporary
 * directory. Naming, parsing and the next stamp are tested on plain values, while the other two
 * tests work on real files in a TempDir of their own. The last test reuses one accepted directory
 * from step to step, so the order of its steps matters.
 */
#include "shared_signin/signin_dir.h"

#include "platform/process/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sys/stat.h>

namespace tovik::signin {
namespace {

using process::testing::TempDir;

TEST(SigninDir, NameTable) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        Env env;
        std::string path;
        bool in_shared_tmp;
    };
    // The rows walk down the choice from own directory to runtime directory to temporary
    // directory, passing over empty variables. Unset, empty and ill-formed HOME all end in
    // 84222325.
    const Case cases[] = {
        {{{"TOVIK_SIGNIN_DIR", "/x/own dir"}, {"XDG_RUNTIME_DIR", "/run/user/1"}},
         "/x/own dir",
         false},
        {{{"TOVIK_SIGNIN_DIR", ""}, {"XDG_RUNTIME_DIR", "/run/user/1"}},
         "/run/user/1/tovik-signin-84222325",
         false},
        {{}, "/tmp-of-test/tovik-signin-84222325", true},
        {{{"XDG_RUNTIME_DIR", ""}, {"HOME", ""}}, "/tmp-of-test/tovik-signin-84222325", true},
        {{{"HOME", "/root"}}, "/tmp-of-test/tovik-signin-d5b83f0a", true},
        {{{"HOME", "/root"}, {"XDG_RUNTIME_DIR", "/run/user/0"}},
         "/run/user/0/tovik-signin-d5b83f0a",
         false},
        {{{"HOME", "/home/\xFF\xFE"}}, "/tmp-of-test/tovik-signin-84222325", true},
    };
    for (const auto& c : cases) {
        // Looks only in the row's map, so variables set for the test process cannot change a
        // result.
        auto lookup = [&](std::string_view name) -> std::optional<std::string> {
            auto it = c.env.find(std::string(name));
            if (it == c.env.end())
                return std::nullopt;
            return it->second;
        };
        auto dir = shared_dir_from(lookup, "/tmp-of-test");
        EXPECT_EQ(dir.path, c.path);
        EXPECT_EQ(dir.in_shared_tmp, c.in_shared_tmp) << c.path;
    }
    EXPECT_EQ(home_hash(std::nullopt), 0x84222325u);
    EXPECT_EQ(home_hash("/root") & 0xffffffffu, 0xd5b83f0au);
}

TEST(SigninDir, MarkerParseTable) {
    // Literals are split after a hex escape because the escape would otherwise swallow the digits
    // that follow. The em space E2 80 83 and the no-break space C2 A0 are trimmed like ASCII
    // blanks. The last row gives its length, 2, to keep the zero byte; without it the text would
    // be "1" and parse as 1.
    const std::pair<std::string, std::int64_t> cases[] = {
        {"1767225600000\n", 1767225600000},
        {" +5 ", 5},
        {"-0", 0},
        {"-17\r\n", -17},
        {"\xE2\x80\x83"
         "42\xC2\xA0",
         42},
        {"12a", 0},
        {"+", 0},
        {"-", 0},
        {"+-1", 0},
        {"1 2", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", 0},
        {"-9223372036854775809", 0},
        {"12345678901234567890", 0},
        {"99999999999999999999999", 0},
        {"", 0},
        {" \n\t", 0},
        {"\xFF"
         "12",
         0},
        {std::string("1\0", 2), 0},
    };
    for (const auto& [text, stamp] : cases)
        EXPECT_EQ(parse_signed_out_at(text), stamp) << text;
}

TEST(SigninDir, NextStampWrapsAtTheLargestValue) {
    EXPECT_EQ(next_signed_out_at(0, 1000), 1000);
    EXPECT_EQ(next_signed_out_at(5000, 1000), 5001);
    EXPECT_EQ(next_signed_out_at(1000, 1000), 1001);
    // The addition wraps to the smallest value, so `now` is the larger of the two.
    EXPECT_EQ(next_signed_out_at(INT64_MAX, 1000), 1000);
}

TEST(SigninDir, MarkerWriteAndRead) {
    TempDir scratch;
    SigninDir dir{scratch.path(), false};
    EXPECT_EQ(read_signed_out_at(dir), 0) << "no marker";
    ASSERT_TRUE(write_signed_out_at(dir, INT64_MAX));
    std::ifstream in(scratch.path() + "/signed-out-at");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "9223372036854775807\n");
    EXPECT_EQ(read_signed_out_at(dir), INT64_MAX);
    // The new text is much shorter than the 19 digits before it; if any of those stayed behind,
    // the text would no longer parse as -3.
    ASSERT_TRUE(write_signed_out_at(dir, -3));
    EXPECT_EQ(read_signed_out_at(dir), -3);
}

TEST(SigninDir, SharedTmpFallbackMustBePrivate) {
    TempDir scratch;
    const std::string base = scratch.path();
    // Made by us: created 0700 and accepted.
    SigninDir fresh{base + "/tovik-signin-fresh", true};
    ASSERT_TRUE(open_signin_dir(fresh, true));
    struct stat info {};
    ASSERT_EQ(::stat(fresh.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_TRUE(write_signed_out_at(fresh, 9));
    EXPECT_EQ(read_signed_out_at(fresh), 9);

    // A directory that others can write to: refused for the lock and the marker alike.
    SigninDir open_to_group{base + "/tovik-signin-group", true};
    ASSERT_EQ(::mkdir(open_to_group.path.c_str(), 0700), 0);
    // The marker holds a real stamp, so the 0 read below comes from the refusal and not from a
    // missing file.
    scratch.write("tovik-signin-group/signed-out-at", "77\n", 0600);
    // chmod sets the group bit whatever the umask is; mkdir with 0770 under a umask of 022 would
    // give 0750, which is accepted.
    ASSERT_EQ(::chmod(open_to_group.path.c_str(), 0770), 0);
    EXPECT_FALSE(open_signin_dir(open_to_group, true));
    EXPECT_EQ(read_signed_out_at(open_to_group), 0);
    EXPECT_FALSE(write_signed_out_at(open_to_group, 5));
    // With in_shared_tmp false the same path skips the ownership and mode check, which lets the
    // test see that 5 was not written.
    EXPECT_EQ(read_signed_out_at(SigninDir{open_to_group.path, false}), 77) << "left as it was";

    // A symbolic link planted where the directory should be.
    SigninDir linked{base + "/tovik-signin-link", true};
    // The link leads to a directory that would pass the check itself, so the refusal can only come
    // from the link.
    ASSERT_EQ(::symlink(fresh.path.c_str(), linked.path.c_str()), 0);
    EXPECT_FALSE(open_signin_dir(linked, true));
    EXPECT_EQ(read_signed_out_at(linked), 0);
    EXPECT_FALSE(write_signed_out_at(linked, 5));
    EXPECT_EQ(read_signed_out_at(fresh), 9);

    // The marker itself as a symbolic link is not followed.
    ASSERT_EQ(::unlink((fresh.path / "signed-out-at").c_str()), 0);
    scratch.write("elsewhere", "123\n", 0600);
    ASSERT_EQ(::symlink((base + "/elsewhere").c_str(), (fresh.path / "signed-out-at").c_str()), 0);
    EXPECT_EQ(read_signed_out_at(fresh), 0);
    // O_CREAT does not get round O_NOFOLLOW: opening a link fails instead of writing to its
    // target.
    EXPECT_FALSE(write_signed_out_at(fresh, 5));
}

} // namespace
} // namespace tovik::signin
