/*
 * Checks that Mutex is recursive for its owner yet shuts out other threads, and that SleepMs does
 * not return early.
 */
#include "platform/Mutex.h"
#include "platform/Sleep.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(MutexTest, TheOwnerMayTakeItAgainAndOthersWait) {
    Mutex mutex;
    int counter = 0;
    // Declared outside the block because the join must follow the release of both locks; joining
    // inside would deadlock.
    std::thread other;
    {
        MutexLock outer(mutex);
        MutexLock inner(mutex);
        other = std::thread([&] {
            MutexLock lock(mutex);
            counter += 10;
        });
        SleepMs(20);
        EXPECT_EQ(counter, 0) << "the other thread waits while the owner holds the lock";
        counter = 1;
    }
    other.join();
    EXPECT_EQ(counter, 11);
}

TEST(SleepTest, SleepsAtLeastTheGivenTime) {
    const auto start = std::chrono::steady_clock::now();
    SleepMs(15);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
}

}  // namespace
