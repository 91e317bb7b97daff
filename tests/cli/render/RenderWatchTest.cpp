#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cli/RenderWatch.h"
#include "machine/CPU.h"
#include "platform/DisplayError.h"

namespace {

using std::chrono::milliseconds;

// The machine's pending actions, none raised.
struct Actions : CpuActions {
    Actions() { Clear(); }
};

bool StopRaised(const CpuActions& actions) { return actions.StopRequested != 0 && actions.DoSomething != 0; }

// Waits (bounded) for the watch to give up.
bool StallsWithin(const MachineWatch& watch, milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!watch.Stalled() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(milliseconds(5));
    return watch.Stalled();
}

void Silent(const char*) {}

// A message shown on any thread ends the machine of the track being
// watched, and only that one: once the watch is gone a message stops nothing.
TEST(RenderWatch, AMessageStopsTheWatchedMachine) {
    const ErrorSink before = SetErrorSink(Silent);
    Actions actions;
    std::atomic<double> position{0};
    {
        MessageWatch messages;
        MachineWatch watch(actions, position, std::chrono::seconds(60));
        ASSERT_TRUE(watch.Watching());
        EXPECT_FALSE(StopRaised(actions));
        std::thread([] { DisplayError("Unhandled opcode"); }).join();
        EXPECT_TRUE(messages.AnyShown());
        EXPECT_TRUE(StopRaised(actions));
        EXPECT_FALSE(watch.Stalled());
    }
    actions.Clear();
    {
        MessageWatch messages;
        DisplayError("after the track");
        EXPECT_TRUE(messages.AnyShown());
    }
    EXPECT_FALSE(StopRaised(actions));
    SetErrorSink(before);
}

// Only time spent waiting for a block counts, and only while the play
// position stands still: a forward seek moves it without handing over
// blocks.
TEST(RenderWatch, GivesUpOnlyWhenWaitingWithThePositionStill) {
    Actions actions;
    std::atomic<double> position{0};
    const milliseconds limit(300);
    MachineWatch watch(actions, position, limit);
    ASSERT_TRUE(watch.Watching());

    // Not waiting (the block is being written): no limit.
    std::this_thread::sleep_for(3 * limit);
    EXPECT_FALSE(watch.Stalled());

    // Waiting while the position moves on, for several limits.
    watch.Waiting();
    for (int step = 0; step < 150; step++) {
        position = position + 10.0;
        std::this_thread::sleep_for(milliseconds(5));
    }
    EXPECT_FALSE(watch.Stalled());
    EXPECT_FALSE(StopRaised(actions));

    // The position stops: the machine is ended.
    EXPECT_TRUE(StallsWithin(watch, 20 * limit));
    EXPECT_TRUE(StopRaised(actions));
}

TEST(RenderWatch, EachBlockStartsTheLimitAgain) {
    Actions actions;
    std::atomic<double> position{0};
    const milliseconds limit(300);
    MachineWatch watch(actions, position, limit);
    for (int block = 0; block < 6; block++) {
        watch.Waiting();
        std::this_thread::sleep_for(limit / 3);
        watch.Arrived();
    }
    EXPECT_FALSE(watch.Stalled());
    watch.Waiting();
    EXPECT_TRUE(StallsWithin(watch, 20 * limit));
    EXPECT_TRUE(StopRaised(actions));
}

}  // namespace
