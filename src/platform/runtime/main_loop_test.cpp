/*
 * Checks on a real GLib main loop that posted functions and synchronous calls run on the thread
 * that built the poster. The fixture's thread plays the main thread: a test starts work on a plain
 * thread or a runtime worker, then enters run_loop, and the last function posted quits the loop.
 * Results are plain locals without locks. They are written before the quitting function runs, so
 * the test body may read them once run_loop has returned.
 */
#include "platform/runtime/g_main_context_poster.h"
#include "platform/runtime/run_on_main_sync.h"
#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace tovik::runtime {
namespace {

// Runs the default context's loop until a posted function quits it. A bounded guard quits it too,
// so a function that never arrives fails the test rather than hanging the suite.
class MainLoopTest : public ::testing::Test {
  protected:
    MainLoopTest() : loop_(g_main_loop_new(nullptr, FALSE)) {}
    ~MainLoopTest() override { g_main_loop_unref(loop_); }

    void run_loop() {
        guard_fired_ = false;
        const guint guard = g_timeout_add_seconds(60, on_guard, this);
        g_main_loop_run(loop_);
        // A guard that fired has already removed itself by returning G_SOURCE_REMOVE, and removing
        // its id again would make GLib log a critical message.
        if (!guard_fired_)
            g_source_remove(guard);
        EXPECT_FALSE(guard_fired_) << "the main loop was never asked to quit";
    }
    // Works only on a loop that is already running: g_main_loop_run marks the loop as running when
    // it starts, so an earlier quit would be lost.
    void quit() { g_main_loop_quit(loop_); }

    GMainContextPoster poster_;
    // Declared after poster_, so it is destroyed first and its workers are joined while the poster
    // still exists.
    Runtime runtime_{RuntimeOptions{.worker_threads = 2}};
    const std::thread::id main_thread_ = std::this_thread::get_id();

  private:
    // Dispatched by the loop itself on the test's thread, so guard_fired_ needs no lock.
    static gboolean on_guard(gpointer self) {
        static_cast<MainLoopTest*>(self)->guard_fired_ = true;
        static_cast<MainLoopTest*>(self)->quit();
        return G_SOURCE_REMOVE;
    }
    GMainLoop* loop_;
    bool guard_fired_ = false;
};

TEST_F(MainLoopTest, PostFromOtherThreadsRunsOnTheMainThread) {
    // A default-constructed id belongs to no thread, so it means that the function has not run
    // yet.
    std::thread::id before_loop_ran_on;
    std::thread::id from_worker_ran_on;
    // Starts as true so that the test fails unless the worker really stored false.
    bool worker_saw_main = true;
    // Posted while nobody runs the loop: it must still wait for the main thread.
    std::thread([&] {
        poster_.post([&] {
            before_loop_ran_on = std::this_thread::get_id();
            runtime_.spawn([&] {
                worker_saw_main = poster_.on_main_thread();
                poster_.post([&] {
                    from_worker_ran_on = std::this_thread::get_id();
                    quit();
                });
            });
        });
    }).join();
    // The posting thread has been joined, so an id that is still empty shows that post queued the
    // function instead of running it on that thread.
    EXPECT_EQ(before_loop_ran_on, std::thread::id());
    run_loop();
    EXPECT_EQ(before_loop_ran_on, main_thread_);
    EXPECT_EQ(from_worker_ran_on, main_thread_);
    EXPECT_FALSE(worker_saw_main);
    EXPECT_TRUE(poster_.on_main_thread());
}

TEST_F(MainLoopTest, ThrowingPostedFunctionIsReportedAndTheLoopGoesOn) {
    ::testing::internal::CaptureStderr();
    bool later_ran = false;
    runtime_.spawn([&] {
        // Both functions are posted by one task at the same priority, so the loop dispatches the
        // throwing one before the one that quits.
        poster_.post([] { throw std::runtime_error("main boom"); });
        poster_.post([&] {
            later_ran = true;
            quit();
        });
    });
    run_loop();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "task panicked: main boom\n");
    EXPECT_TRUE(later_ran);
}

TEST_F(MainLoopTest, RunOnMainSyncFromTheMainThreadRunsInline) {
    // No loop is running: waiting for one would hang.
    const auto ran_on = run_on_main_sync(poster_, [] { return std::this_thread::get_id(); });
    EXPECT_EQ(ran_on, main_thread_);
    int calls = 0;
    // Covers the void form, where the call has no value to hand back.
    run_on_main_sync(poster_, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
}

TEST_F(MainLoopTest, RunOnMainSyncFromAWorkerReturnsTheMainThreadsResult) {
    std::thread::id value_from;
    std::string text;
    int side_effects = 0;
    std::string thrown;
    runtime_.spawn([&] {
        // This worker blocks in each call until the main thread, which sits in run_loop, has run
        // the function.
        value_from = run_on_main_sync(poster_, [] { return std::this_thread::get_id(); });
        auto owned =
            run_on_main_sync(poster_, [] { return std::make_unique<std::string>("moved"); });
        text = *owned;
        run_on_main_sync(poster_, [&] { ++side_effects; });
        try {
            // The declared int return type sends this lambda through the branch that stores a
            // value, though it throws before there is one.
            run_on_main_sync(poster_, []() -> int { throw std::runtime_error("main refused"); });
        } catch (const std::runtime_error& error) {
            thrown = error.what();
        }
        poster_.post([&] { quit(); });
    });
    run_loop();
    EXPECT_EQ(value_from, main_thread_);
    EXPECT_EQ(text, "moved");
    EXPECT_EQ(side_effects, 1);
    EXPECT_EQ(thrown, "main refused");
}

} // namespace
} // namespace tovik::runtime
