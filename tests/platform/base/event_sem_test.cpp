// SPDX-License-Identifier: GPL-2.0-or-later
// Event semaphores on both clocks: a post ends a wait at once, a wait on a
// posted semaphore does not block, the time-out runs on the clock in force,
// a posted waiter no longer counts as asleep for WaitForSleepers, and a wait
// follows a switch of the clock in force.
#include "platform/base/event_sem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/base/base_env.h"
#include "platform/base/clock.h"
#include "tests/support/scoped_base_env.h"
#include "tests/support/test_clock.h"

namespace {

// Blocks a second thread in DosWaitEventSem through Wait(), then posts, moves the clock or swaps
// the environment on the test's own thread, and asks Ready() whether the wait has returned. Tests
// on the test clock call WaitForSleepers first, so that the waiter is asleep before anything is
// done to it. This guard is the longest a test waits for what must happen; the waits of 50 ms look
// for what must not.
constexpr int kGuardMs = 5000;

class EventSemTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(DosCreateEventSem(nullptr, &hev_, 0, FALSE), NO_ERROR); }
  // The clock is put back for the next test. No waiter is left when the handle closes: a future
  // from std::async waits for its thread when it is destroyed, at the latest as the test body
  // ends.
  void TearDown() override {
    UseSystemClock();
    DosCloseEventSem(hev_);
  }
  /// Starts DosWaitEventSem(timeout) on a thread of its own.
  std::future<APIRET> Wait(ULONG timeout_ms) {
    // With the default policy the call might be put off until get(), and Ready() would never see
    // it finish.
    return std::async(std::launch::async, [this, timeout_ms] { return DosWaitEventSem(hev_, timeout_ms); });
  }
  // Leaves the result in the future, so get() can still follow.
  static bool Ready(std::future<APIRET> &f, int within_ms) {
    return f.wait_for(std::chrono::milliseconds(within_ms)) == std::future_status::ready;
  }
  HEV hev_ = 0;
};

// A post refused as already posted still counts, so the reset reports 2, and the wait in between
// uses up neither. The 99 shows that a reset with nothing to reset writes its count too.
TEST_F(EventSemTest, post_and_reset_report_their_state_and_count) {
  ULONG count = 99;
  EXPECT_EQ(DosResetEventSem(hev_, &count), ERROR_ALREADY_RESET);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(DosPostEventSem(hev_), NO_ERROR);
  EXPECT_EQ(DosPostEventSem(hev_), ERROR_ALREADY_POSTED);
  EXPECT_EQ(DosWaitEventSem(hev_, 0), NO_ERROR) << "a posted semaphore waits for nothing";
  EXPECT_EQ(DosResetEventSem(hev_, &count), NO_ERROR);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(DosWaitEventSem(hev_, 0), ERROR_TIMEOUT);
  EXPECT_EQ(DosPostEventSem(0), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosWaitEventSem(12345, 0), ERROR_INVALID_HANDLE);
}

TEST_F(EventSemTest, one_created_posted_has_one_post) {
  HEV posted = 0;
  ASSERT_EQ(DosCreateEventSem(nullptr, &posted, 0, TRUE), NO_ERROR);
  EXPECT_EQ(DosWaitEventSem(posted, 0), NO_ERROR);
  EXPECT_EQ(DosPostEventSem(posted), ERROR_ALREADY_POSTED);
  ULONG count = 0;
  EXPECT_EQ(DosResetEventSem(posted, &count), NO_ERROR);
  // The post made at creation and the refused one.
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(DosCloseEventSem(posted), NO_ERROR);
}

TEST_F(EventSemTest, a_closed_or_unknown_handle_is_refused_by_post_and_reset) {
  HEV closed = 0;
  ASSERT_EQ(DosCreateEventSem(nullptr, &closed, 0, FALSE), NO_ERROR);
  // Posted before it is closed, so the count of 0 below cannot be that of a semaphore nobody
  // posted.
  ASSERT_EQ(DosPostEventSem(closed), NO_ERROR);
  ASSERT_EQ(DosCloseEventSem(closed), NO_ERROR);
  ULONG count = 99;
  EXPECT_EQ(DosPostEventSem(closed), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosResetEventSem(closed, &count), ERROR_INVALID_HANDLE);
  EXPECT_EQ(count, 0u) << "a refused reset reports no posts";
  // The handle is checked before the pointer: with a null count an unknown handle is the error
  // reported, and only an open one gets as far as the parameter.
  EXPECT_EQ(DosResetEventSem(12345, nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosResetEventSem(hev_, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosPostEventSem(hev_), NO_ERROR) << "the open one is untouched";
}

TEST_F(EventSemTest, a_post_ends_a_wait_on_the_system_clock) {
  auto waiting = Wait(60000);
  // Gives the waiter time to block; a post made earlier would only test a semaphore already
  // posted.
  EXPECT_FALSE(Ready(waiting, 50));
  DosPostEventSem(hev_);
  ASSERT_TRUE(Ready(waiting, kGuardMs));
  EXPECT_EQ(waiting.get(), NO_ERROR);
}

TEST_F(EventSemTest, a_wait_times_out_on_the_system_clock) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(DosWaitEventSem(hev_, 30), ERROR_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST_F(EventSemTest, under_the_test_clock_the_time_out_waits_for_the_test_clock) {
  UseTestClock(1000);
  auto waiting = Wait(60000);
  ASSERT_TRUE(WaitForSleepers(1, kGuardMs)) << "the waiter does not count as a sleeper";
  // The time-out of 60000 ms is 60 s and the clock advances in seconds: after 59 one is missing,
  // and the next step reaches it.
  AdvanceTestClock(59);
  EXPECT_FALSE(Ready(waiting, 50));
  AdvanceTestClock(1);
  ASSERT_TRUE(Ready(waiting, kGuardMs));
  EXPECT_EQ(waiting.get(), ERROR_TIMEOUT);
}

TEST_F(EventSemTest, under_the_test_clock_a_posted_waiter_is_no_sleeper) {
  UseTestClock(1000);
  auto waiting = Wait(60000);
  ASSERT_TRUE(WaitForSleepers(1, kGuardMs));
  DosPostEventSem(hev_);
  // Asked with no waiting time, so the post itself must take the waiter off the count, before its
  // thread has run again.
  EXPECT_FALSE(WaitForSleepers(1, 0)) << "posted, it is counted asleep";
  ASSERT_TRUE(Ready(waiting, kGuardMs));
  EXPECT_EQ(waiting.get(), NO_ERROR);
}

TEST_F(EventSemTest, switching_the_test_clock_on_moves_a_waiter_onto_it) {
  // Without a time-out nothing but the switch of clocks can move this waiter.
  auto waiting = Wait(SEM_INDEFINITE_WAIT);
  EXPECT_FALSE(Ready(waiting, 50));
  UseTestClock(1000);
  ASSERT_TRUE(WaitForSleepers(1, kGuardMs)) << "the waiter stayed on the system clock";
  DosPostEventSem(hev_);
  ASSERT_TRUE(Ready(waiting, kGuardMs));
  EXPECT_EQ(waiting.get(), NO_ERROR);
}

TEST_F(EventSemTest, a_post_ends_a_wait_begun_under_the_environment_before) {
  auto waiting = Wait(60000);
  EXPECT_FALSE(Ready(waiting, 50));
  // Forwards to the environment in force but is another object, so the wait and the post go
  // through different ones. It is declared before the scope that installs it, and so outlives it.
  BaseEnvWrapper other(CurrentBaseEnv());
  const ScopedBaseEnv installed(&other);
  DosPostEventSem(hev_);
  ASSERT_TRUE(Ready(waiting, kGuardMs));
  EXPECT_EQ(waiting.get(), NO_ERROR);
}

}  // namespace
