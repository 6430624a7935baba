/*
 * These tests pin down what a holder of a UniqueFunction relies on: move-only captures and
 * arguments work, and the callable lives exactly as long as the function owns it.
 */
#include "platform/runtime/unique_function.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace tovik::runtime {
namespace {

TEST(UniqueFunctionTest, HoldsMoveOnlyCallablesAndMovesWithThem) {
    auto owned = std::make_unique<std::string>("owned");
    UniqueFunction<std::string(const std::string&)> greet =
        [owned = std::move(owned)](const std::string& name) { return *owned + " by " + name; };
    UniqueFunction<std::string(const std::string&)> moved = std::move(greet);
    // Reading `greet` after the move is sound, since a moved-from std::unique_ptr is guaranteed to
    // be null.
    EXPECT_FALSE(greet);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved("me"), "owned by me");
}

TEST(UniqueFunctionTest, DestroysItsCallableWhenResetAndRefusesEmptyCalls) {
    auto tracker = std::make_shared<int>(0);
    std::weak_ptr<int> watch = tracker;
    // The capture takes over the last strong reference, so `watch` expires when the callable is
    // destroyed and not before.
    UniqueFunction<int()> f = [tracker = std::move(tracker)] { return ++*tracker; };
    EXPECT_EQ(f(), 1);
    EXPECT_EQ(f(), 2);
    f = nullptr;
    EXPECT_TRUE(watch.expired());
    EXPECT_THROW(f(), std::bad_function_call);
}

TEST(UniqueFunctionTest, PassesMoveOnlyArguments) {
    UniqueFunction<int(std::unique_ptr<int>)> take = [](std::unique_ptr<int> value) {
        return *value * 2;
    };
    EXPECT_EQ(take(std::make_unique<int>(21)), 42);
}

} // namespace
} // namespace tovik::runtime
