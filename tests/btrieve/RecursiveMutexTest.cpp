// RecursiveMutex: the owner may request again, only the owner releases, and
// the lock is free for others only after the last release.
#include "btrieve/RecursiveMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using kvx::RecursiveMutex;

// Each request by the owner raises the count that heldByCaller reports. release returns true while
// a count remains to drop, and false once none is held, including before any request.
TEST(RecursiveMutex, OwnerRequestsAgainAndReleasesEachCount) {
    RecursiveMutex mutex;
    EXPECT_FALSE(mutex.release()) << "nothing held yet";
    ASSERT_TRUE(mutex.request());
    ASSERT_TRUE(mutex.request());
    EXPECT_EQ(mutex.heldByCaller(), 2);
    EXPECT_TRUE(mutex.release());
    EXPECT_TRUE(mutex.release());
    EXPECT_FALSE(mutex.release());
    EXPECT_EQ(mutex.heldByCaller(), 0);
}

// The stranger's release must fail and leave both counts in place. Its request then blocks until
// the owner's second release.
TEST(RecursiveMutex, StrangerCannotReleaseAndWaitsForTheLastRelease) {
    RecursiveMutex mutex;
    ASSERT_TRUE(mutex.request());
    ASSERT_TRUE(mutex.request());

    std::atomic<bool> strangerReleased{true};
    std::atomic<bool> strangerGotIt{false};
    std::thread stranger([&] {
        strangerReleased = mutex.release();
        mutex.request();
        strangerGotIt = true;
        mutex.release();
    });
    // The 50 ms pauses give the stranger time to act, so the checks after them see whether its
    // release or request has gone through.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(strangerReleased);
    EXPECT_EQ(mutex.heldByCaller(), 2) << "a stranger's release took nothing";
    mutex.release();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(strangerGotIt) << "one count is still held";
    mutex.release();
    stranger.join();
    EXPECT_TRUE(strangerGotIt);
}

}  // namespace
