/*
 * Feeds whole message texts to the call parser and checks either the call that comes out or the
 * refusal, with its exact text and whether the page can be told. Short messages exercise the
 * general reader alone; those padded past read_fast_from go to the fast reader first, both from a
 * view and from a text given up. For long calls at the nesting limit the general reader's own
 * result is the expected value. The last test checks the fuzz seeds on disk instead of fixed
 * messages.
 */
#include "window_shell/page_call.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace tovik::shell {
namespace {

TEST(PageCall, ReadsWellFormedCalls) {
    auto parsed = parse_page_call(
        R"({"cmd":"pty_write","callback":1,"error":2,"key":"k","payload":{"id":3}})");
    // Points into `parsed`, so it has to be fetched again after `parsed` is assigned the next
    // result.
    auto* call = std::get_if<PageCall>(&parsed);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->command, "pty_write");
    EXPECT_EQ(call->callback_id, 1u);
    EXPECT_EQ(call->error_id, 2u);
    EXPECT_EQ(call->key, "k");
    EXPECT_EQ(std::get<nlohmann::json>(call->args), nlohmann::json({{"id", 3}}));

    // Without its padding the body is six digits, 36 bits: four whole bytes, and four bits left
    // over that are dropped. The last byte, 0xff, also needs "/" to be read as 63.
    parsed = parse_page_call(R"({"cmd":"x","callback":1,"error":2,"key":"","bytes":"AAEC/w=="})");
    call = std::get_if<PageCall>(&parsed);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(std::get<RawBytes>(call->args).bytes, std::string("\x00\x01\x02\xff", 4));
    EXPECT_EQ(call->key, ""); // an empty key is a wrong key, decided by admission
}

TEST(PageCall, LoneSurrogateEscapesReadAsReplacementCharacters) {
    // Raw literals keep the backslashes, so the parser sees the escapes themselves. In the row
    // with two high halves before a low one, the first is not followed by a low half and is
    // replaced alone, and the second still forms a pair with the third.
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
        // The data is spliced in as JSON text, not through the library, which would escape its
        // backslashes again. The second key ends in a lone surrogate, so every row also shows that
        // keys are repaired like values.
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
    // Both ids are in every message here, so each refusal must carry the error id, 2.
    const std::string head = R"({"callback":1,"error":2,"cmd":"x","key":"k","payload":)";
    // Gives arrays one inside the other: nested(2) is "[[]]".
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
        // No refusal text means that the call has to be taken.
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
        // Whether the refusal carries the error id, without which no answer can be sent to the
        // page.
        bool answerable;
        std::string_view text;
    };
    // Both ids must be readable before either is kept, so a bad callback id makes the call
    // unanswerable though its error id is good. An id has to be an unsigned number of 32 bits: "1"
    // is a string, -2 is signed, and 4294967296 is one more than the largest that fits.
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

// Long calls go to the fast reader first: it gives what the general reader gives, and leaves to it
// whatever it cannot vouch for.
TEST(PageCall, LongCallsReadAsTheGeneralReaderReadsThem) {
    // 70 KiB in one string takes each message past the 64 KiB of read_fast_from, whatever else the
    // row holds.
    const std::string filler(70 * 1024, 'A');
    auto call = [&](std::string payload) {
        return R"({"callback":1,"error":2,"key":"k","cmd":"x","payload":)" + payload + "}";
    };
    struct Row {
        const char* name;
        std::string message;
        // Since null stands for a refusal, a row cannot expect a payload that is itself null.
        nlohmann::json payload; // null: the call is refused
    };
    // The number 18446744073709551615 is the largest that 64 bits hold. The lone surrogate is an
    // error to the fast reader, so that row passes only if the general reader gets the text
    // afterwards and repairs it. The last two rows are refused by both readers.
    const Row rows[] = {
        {"escapes and text of every width",
         call(R"({"data":")" + filler +
              R"(\n\"\\\u00e9\ud83d\ude00 ب 😀","n":[0,-1,18446744073709551615,1.5e3,true,null]})"),
         {{"data", filler + "\n\"\\\u00e9\U0001F600 \u0628 \U0001F600"},
          {"n", {0u, -1, 18446744073709551615u, 1500.0, true, nullptr}}}},
        {"a key twice: the last stands", call(R"({"a":")" + filler + R"(","a":2})"), {{"a", 2}}},
        {"a lone surrogate",
         call(R"({"a":")" + filler + R"(\ud800"})"),
         {{"a", filler + "\uFFFD"}}},
        {"nested past the limit",
         call(std::string(200, '[') + '"' + filler + '"' + std::string(200, ']')), nullptr},
        {"not UTF-8", call("\"" + filler + "\xff\""), nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Guards the test itself: were the threshold raised past these messages, they would pass
        // without the fast reader ever being tried.
        ASSERT_GE(row.message.size(), read_fast_from);
        // Read from a view, and read where it stands from a text given up.
        std::string given_up = row.message;
        // The row is const and is needed again, so a copy of its message is given up. The braces
        // run the two parses in order, and the loop then checks each result against the same
        // expectation.
        for (auto parsed :
             {parse_page_call(row.message), parse_page_call_taking(std::move(given_up))}) {
            auto* taken = std::get_if<PageCall>(&parsed);
            if (row.payload.is_null()) {
                EXPECT_EQ(taken, nullptr);
                continue;
            }
            ASSERT_NE(taken, nullptr) << std::get<MalformedCall>(parsed).text;
            EXPECT_EQ(std::get<nlohmann::json>(taken->args), row.payload);
        }
    }
}

// Around the nesting limit the fast reader takes exactly what the general one takes, and leaves
// the rest to it with the text still there, so the refusal names the depth.
TEST(PageCall, LongCallsAtTheDepthLimitReadAsTheGeneralReaderReadsThem) {
    const std::string filler(70 * 1024, 'A');
    // The reader counts the outermost object as depth 0, so the payload's arrays begin at depth 1:
    // 128 of them just fit, and 129 are the first to go too deep.
    for (int levels : {125, 126, 127, 128, 129}) {
        SCOPED_TRACE(levels);
        // The filler sits in the innermost array, so the message is long at every depth, and a
        // reader must go through all the levels to reach it.
        const std::string message = R"({"callback":1,"error":2,"key":"k","cmd":"x","payload":)" +
                                    std::string(levels, '[') + '"' + filler + '"' +
                                    std::string(levels, ']') + "}";
        bool too_deep = false;
        // Sets `too_deep` as well as the value, and so decides which of the two outcomes the loop
        // expects.
        const nlohmann::json general = parse_within_call_depth(message, too_deep);
        std::string given_up = message;
        for (auto parsed :
             {parse_page_call(message), parse_page_call_taking(std::move(given_up))}) {
            // Both ways of reading must refuse with the depth as the reason. A text emptied before
            // the general reader saw it would be refused as no JSON object instead.
            if (too_deep) {
                ASSERT_TRUE(std::holds_alternative<MalformedCall>(parsed));
                EXPECT_EQ(std::get<MalformedCall>(parsed).text,
                          "malformed call: nested more than 128 levels deep");
                continue;
            }
            ASSERT_TRUE(std::holds_alternative<PageCall>(parsed));
            EXPECT_EQ(std::get<nlohmann::json>(std::get<PageCall>(parsed).args),
                      general["payload"]);
        }
    }
}

// The fuzz run is short, and mutations grow inputs only slowly past the longest seed: each answer
// the reader can give has a seed that reaches it, or the run never tries what lies behind it.
TEST(PageCall, TheFuzzSeedsReachEveryKindOfCall) {
    const std::filesystem::path seeds =
        std::filesystem::path(TOVIK_SOURCE_DIR) / "src/window_shell/page_call_fuzz_corpus";
    std::set<std::string> reached;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        std::ifstream file(entry.path(), std::ios::binary);
        // The empty braces stand for the end-of-stream iterator, so the whole file is read, byte
        // for byte.
        const std::string seed{std::istreambuf_iterator<char>(file), {}};
        // An empty seed has no first byte to skip, and taking the rest from position 1 would
        // throw.
        ASSERT_FALSE(seed.empty()) << entry.path();
        // The fuzz target takes the first byte for the window and the caller.
        const auto parsed = parse_page_call(std::string_view(seed).substr(1));
        if (const auto* refused = std::get_if<MalformedCall>(&parsed))
            reached.insert(refused->text);
        else
            reached.insert("taken");
    }
    // Only these three answers are required. The other refusals are collected too, but a corpus
    // without them still passes.
    for (const char* answer : {"taken", "malformed call: nested more than 128 levels deep",
                               "malformed call: larger than 64 MiB"})
        EXPECT_TRUE(reached.contains(answer)) << answer;
}

} // namespace
} // namespace tovik::shell
