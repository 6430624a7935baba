// A session table with a recording page, for tests that run real shells in real ptys.
#pragma once

#include "terminal/terminal_commands.h"
#include "terminal/testing/recording_events.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tovik::terminal::testing {

class TerminalFixture : public ::testing::Test {
  protected:
    // Returns the new id, 0 on failure.
    std::uint32_t spawn(const SpawnRequest& request) {
        auto result = pty_spawn(sessions, caller, events, request);
        EXPECT_TRUE(result.ok()) << result.error().text();
        return result ? (*result)["id"].get<std::uint32_t>() : 0;
    }
    std::uint32_t spawn_sh() { return spawn(SpawnRequest{.shell = "/bin/sh"}); }

    // Waits until the output of session `id` holds `needle`.
    bool wait_for_text(std::uint32_t id, const std::string& needle) {
        return turn_main_loop_until(
            [&] { return events->text_of(id).find(needle) != std::string::npos; });
    }
    // Types `line` into the session and waits for `needle` in its output. Write commands whose
    // answer differs from their own echo (print "V:$X:E", look for "V:value:E").
    bool type_and_wait(std::uint32_t id, const std::string& line, const std::string& needle) {
        auto written = pty_write(sessions, caller, id, line + "\n");
        EXPECT_TRUE(written.ok()) << written.error().text();
        return wait_for_text(id, needle);
    }

    // The webview the tests' sessions belong to.
    const std::string caller = "main";
    std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
    // Declared after `events`, so destroyed first: every reader is joined while events exist.
    PtySessions sessions;
};

} // namespace tovik::terminal::testing
