/*
 * Runs Thread through its life: start, cooperative stop, join, restart, ending from deep in the
 * call stack, and a join that gives up. The thread functions share a Worker of atomics with the
 * test, which steers them through its flags and reads back how far they got.
 */
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/DisplayError.h"
#include "platform/Sleep.h"

namespace {

struct Worker {
    std::atomic<bool> stop{false};
    std::atomic<bool> release{false};
    std::atomic<int> depthReached{0};
    std::atomic<bool> pastEnd{false};
    std::atomic<int> loops{0};
};

void PollUntilStopped(void* arg) {
    auto* w = static_cast<Worker*>(arg);
    while (!w->stop) {
        w->loops++;
        SleepMs(1);
    }
}

// Ends the thread at depth 200, with 200 more calls of itself below on the stack. If
// EndCurrentThread returned, the recursion would go on to 1000 and pastEnd would be set.
void Descend(Worker* w, int depth) {
    w->depthReached = depth;
    if (depth == 200) {
        EndCurrentThread();
    }
    if (depth < 1000) {
        Descend(w, depth + 1);
    }
    w->pastEnd = true;
}

void EndFromDeep(void* arg) {
    auto* w = static_cast<Worker*>(arg);
    Descend(w, 0);
    w->pastEnd = true;
}

void IgnoreStop(void* arg) {
    auto* w = static_cast<Worker*>(arg);
    while (!w->release) {
        SleepMs(1);
    }
}

std::string lastError;
void Keep(const char* text) { lastError = text; }

TEST(ThreadTest, StopsCooperativelyAndJoins) {
    Worker w;
    Thread t;
    ASSERT_TRUE(t.Start(PollUntilStopped, &w));
    EXPECT_FALSE(t.Start(PollUntilStopped, &w)) << "a running thread is not started twice";
    while (w.loops == 0) SleepMs(1);
    w.stop = true;
    EXPECT_TRUE(t.Join(250));
    EXPECT_FALSE(t.IsRunning());
}

TEST(ThreadTest, EndCurrentThreadLandsInTheEntryFromAnyDepth) {
    Worker w;
    Thread t;
    ASSERT_TRUE(t.Start(EndFromDeep, &w));
    EXPECT_TRUE(t.Join(1000));
    EXPECT_EQ(w.depthReached, 200);
    EXPECT_FALSE(w.pastEnd) << "no frame below the landing pad may resume";
    EXPECT_FALSE(InsideManagedThread());
}

TEST(ThreadTest, AThreadThatDoesNotStopIsReportedAndLeftAlive) {
    ErrorSink previous = SetErrorSink(Keep);
    // On the heap because the thread goes on reading release after the failed Join and after the
    // handle is destroyed.
    auto* w = new Worker;
    {
        Thread t;
        ASSERT_TRUE(t.Start(IgnoreStop, w));
        // Has no effect on IgnoreStop, which watches release alone, so the Join below must fail.
        w->stop = true;
        EXPECT_FALSE(t.Join(20));
        EXPECT_NE(lastError.find("did not stop"), std::string::npos);
    }
    // The handle is gone but the thread still runs on memory we kept.
    w->release = true;
    SleepMs(50);
    SetErrorSink(previous);
    delete w;
}

TEST(ThreadTest, RestartsAfterAJoin) {
    Worker w;
    Thread t;
    for (int i = 0; i < 3; i++) {
        // Still true from the previous round, which would let the new thread leave its loop at
        // once.
        w.stop = false;
        ASSERT_TRUE(t.Start(PollUntilStopped, &w));
        w.stop = true;
        ASSERT_TRUE(t.Join(250));
    }
}

}  // namespace
