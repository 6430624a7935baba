// What the reader makes of a program's bytes, through a real pty: characters split by the
// program's own pauses arrive whole, ill-formed bytes become U+FFFD, one event per read.
#include "platform/process/testing/temp_dir.h"
#include "terminal/testing/terminal_fixture.h"

namespace tovik::terminal {
namespace {

using testing::TerminalFixture;
using testing::turn_main_loop_until;

using SessionReaderTest = TerminalFixture;

const std::string fffd = "\xEF\xBF\xBD";

// printf's octal escape for every byte, so the script itself stays ASCII.
std::string octal(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\%03o", c);
        out += escape;
    }
    return out;
}

TEST_F(SessionReaderTest, TheTextOfEveryReadIsWholeCharactersOrReplacements) {
    process::testing::TempDir dir;
    const struct {
        const char* name;
        std::vector<std::string> chunks; // written with a pause between them
        std::string text;
    } rows[] = {
        {"a split euro sign", {"\xE2", "\x82\xAC"}, "\xE2\x82\xAC"},
        {"a split emoji", {"\xF0\x9F", "\x98\x80"}, "\xF0\x9F\x98\x80"},
        {"FF", {"\xFF"}, fffd},
        {"E0 80", {"\xE0\x80"}, fffd + fffd},
        {"ED A0 80", {"\xED\xA0\x80"}, fffd + fffd + fffd},
        {"FF E2 82 then AC", {"\xFF\xE2\x82", "\xAC"}, fffd + "\xE2\x82\xAC"},
        {"an unfinished character when the output ends", {"ok\xE2\x82"}, "ok"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string script = "#!/bin/sh\nstty raw -echo\n";
        for (std::size_t i = 0; i < row.chunks.size(); ++i)
            script +=
                (i ? "sleep 0.2\n" : "") + std::string("printf '") + octal(row.chunks[i]) + "'\n";
        const std::string program = dir.write("emit", script, 0755);
        const std::uint32_t id = spawn(SpawnRequest{.shell = program});
        ASSERT_TRUE(turn_main_loop_until([&] { return events->exits_of(id) == 1; }));
        EXPECT_EQ(events->text_of(id), row.text);
        const auto mine = events->events_of(id);
        EXPECT_EQ(mine.back().name, "pty-exit");
        ASSERT_TRUE(pty_kill(sessions, caller, id).ok());
    }
}

TEST_F(SessionReaderTest, EventsNameTheirSession) {
    const std::uint32_t first = spawn_sh();
    const std::uint32_t second = spawn_sh();
    ASSERT_TRUE(type_and_wait(first, "echo \"F:$((1 + 10)):E\"", "F:11:E"));
    ASSERT_TRUE(type_and_wait(second, "echo \"S:$((2 + 20)):E\"", "S:22:E"));
    EXPECT_EQ(events->text_of(first).find("S:22:E"), std::string::npos);
    EXPECT_EQ(events->text_of(second).find("F:11:E"), std::string::npos);
    for (const auto& event : events->events_of(first)) {
        ASSERT_EQ(event.name, "pty-data");
        EXPECT_EQ(event.payload.size(), 2u);
        EXPECT_TRUE(event.payload["data"].is_string());
        // An ill-formed byte becomes the three of U+FFFD.
        EXPECT_LE(event.payload["data"].get<std::string>().size(), 3 * max_event_bytes);
    }
}

} // namespace
} // namespace tovik::terminal
