// The sanitizer build's leak check, with the options and suppressions the test command gives it:
// the system libraries' own leftovers are suppressed, a leak of our own code is not, even when
// GLib's main loop is further down its stack (as it is for nearly all of our code).
#include "platform/process/run_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using tovik::process::run_capture;
using tovik::process::RunOptions;

TEST(LeakCheck, OurLeaksAreReportedAndTheSystemLibrariesLeftoversAreNot) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    const char* lsan = std::getenv("LSAN_OPTIONS");
    if (!asan || !lsan)
        GTEST_SKIP() << "the sanitizer options come from scripts/test-session.sh";
    struct Case {
        const char* mode;
        bool reported;
    };
    for (const Case& c : {Case{"leak", true}, Case{"clean", false}}) {
        SCOPED_TRACE(c.mode);
        RunOptions options;
        options.environment = std::vector<std::string>{std::string("ASAN_OPTIONS=") + asan,
                                                       std::string("LSAN_OPTIONS=") + lsan};
        auto run = run_capture(LEAK_HELPER, {c.mode}, options);
        ASSERT_TRUE(run) << run.error().text();
        if (c.reported) {
            EXPECT_THAT(run->output, testing::HasSubstr("allocate_and_forget"));
            EXPECT_FALSE(run->status.success()) << run->output;
        } else {
            EXPECT_TRUE(run->status.success()) << run->output;
        }
    }
}

} // namespace
