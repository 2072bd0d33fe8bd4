// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <thread>

#include "tests/support/test_clock.h"

namespace {

// Real time allowed for things that must happen; a wait ends as soon as they do. Checks that
// something does not happen use short waits instead, as they last their full time when they pass.
constexpr int kGuardMs = 5000;

// Runs DosSleep(ms) on its own thread and tells when it has returned.
class Sleeper {
 public:
  explicit Sleeper(ULONG ms)
      : thread_([this, ms] {
          DosSleep(ms);
          done_.set_value();
        }) {}
  ~Sleeper() {
    // Never leave a thread blocked on the test clock behind.
    if (!Returned(0)) UseSystemClock();
    // Destroying a std::thread that is still joinable ends the program, and joining one that still
    // sleeps on the test clock would hang, hence the switch above.
    thread_.join();
  }
  // Waiting does not use up the future, so this can be asked again and again; 0 only looks.
  bool Returned(int within_ms) {
    return future_.wait_for(std::chrono::milliseconds(within_ms)) == std::future_status::ready;
  }

 private:
  std::promise<void> done_;
  std::future<void> future_ = done_.get_future();
  // Declared last, so that the promise and the future exist before the thread starts and uses
  // them.
  std::thread thread_;
};

class TestClockTest : public ::testing::Test {
 protected:
  void SetUp() override { UseTestClock(1000000); }
  // Also runs when an ASSERT ends a test early, so neither the failure switch nor the test clock
  // reaches the next test.
  void TearDown() override {
    SetTestClockFails(false);
    UseSystemClock();
  }
};

TEST_F(TestClockTest, sleeper_wakes_only_when_its_whole_time_has_passed) {
  struct Case {
    ULONG ms;
    ULONG too_early;  // seconds that must not wake it
    ULONG enough;     // seconds that must
  };
  const Case cases[] = {
      {60000, 59, 60},  // the worker's minute
      {1500, 1, 2},     // milliseconds round up to whole seconds
      {1, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ms);
    Sleeper sleeper(c.ms);
    // The sleep must have begun before the clock moves. Otherwise it would count from the later
    // time, and the advances below would not be enough to wake it.
    ASSERT_TRUE(WaitForSleepers(1, kGuardMs));
    AdvanceTestClock(c.too_early);
    EXPECT_FALSE(sleeper.Returned(50));
    EXPECT_TRUE(WaitForSleepers(1, 0));
    // Adds only the rest: for 1500 ms the clock moves 1 s, which must not wake the sleeper, then 2
    // - 1 = 1 s more.
    AdvanceTestClock(c.enough - c.too_early);
    EXPECT_TRUE(sleeper.Returned(kGuardMs));
  }
}

TEST_F(TestClockTest, advancing_wakes_only_the_sleepers_whose_time_passed) {
  Sleeper minute(60000);
  Sleeper hour(3600000);
  ASSERT_TRUE(WaitForSleepers(2, kGuardMs));
  AdvanceTestClock(60);
  EXPECT_TRUE(minute.Returned(kGuardMs));
  // Right after the advance the woken sleeper no longer counts, so a test
  // can wait for the code it drives to go back to sleep.
  EXPECT_FALSE(WaitForSleepers(2, 0));
  EXPECT_TRUE(WaitForSleepers(1, 0));
  EXPECT_FALSE(hour.Returned(20));
  // 60 + 3540 makes the full 3600 seconds of the hour.
  AdvanceTestClock(3540);
  EXPECT_TRUE(hour.Returned(kGuardMs));
}

TEST_F(TestClockTest, sleep_of_zero_returns_at_once_and_waiting_for_nobody_times_out) {
  Sleeper zero(0);
  EXPECT_TRUE(zero.Returned(kGuardMs));
  EXPECT_FALSE(WaitForSleepers(1, 30));
}

TEST_F(TestClockTest, sleep_across_the_32_bit_wrap_still_wakes) {
  // The wrap comes 16 seconds after this start, so the sleep ends at 60 - 16 = 44 = 0x2C. That is
  // a smaller number than the start, so simply comparing the time with the end would wake the
  // sleeper at once.
  UseTestClock(0xFFFFFFF0u);
  Sleeper sleeper(60000);
  ASSERT_TRUE(WaitForSleepers(1, kGuardMs));
  AdvanceTestClock(59);
  EXPECT_FALSE(sleeper.Returned(30));
  AdvanceTestClock(1);
  EXPECT_TRUE(sleeper.Returned(kGuardMs));
  EXPECT_EQ(TestClockNow(), 0x2Cu);
}

TEST_F(TestClockTest, sys_info_reads_the_test_clock_and_fails_on_request) {
  ULONG now = 0;
  ASSERT_EQ(DosQuerySysInfo(QSV_TIME_LOW, QSV_TIME_LOW, &now, sizeof now), NO_ERROR);
  EXPECT_EQ(now, 1000000u);
  AdvanceTestClock(61);
  ASSERT_EQ(DosQuerySysInfo(QSV_TIME_LOW, QSV_TIME_LOW, &now, sizeof now), NO_ERROR);
  EXPECT_EQ(now, 1000061u);

  SetTestClockFails(true);
  // A marker: the failed call must leave the caller's value alone.
  now = 7;
  EXPECT_NE(DosQuerySysInfo(QSV_TIME_LOW, QSV_TIME_LOW, &now, sizeof now), NO_ERROR);
  EXPECT_EQ(now, 7u);
  SetTestClockFails(false);
  EXPECT_EQ(DosQuerySysInfo(QSV_TIME_LOW, QSV_TIME_LOW, &now, sizeof now), NO_ERROR);
}

TEST(ClockSysInfo, system_clock_and_bad_requests) {
  ULONG values[2] = {};
  ASSERT_EQ(DosQuerySysInfo(QSV_TIME_LOW, QSV_TIME_HIGH, values, sizeof values), NO_ERROR);
  const std::uint64_t seconds = (static_cast<std::uint64_t>(values[1]) << 32) | values[0];
  const auto now = static_cast<std::uint64_t>(std::time(nullptr));
  // The difference is unsigned, so a reported time later than now wraps to a huge number and fails
  // as well. The 2 seconds allow for the gap between the two readings.
  EXPECT_LE(now - seconds, 2u);
  // Two values are asked for with room for one; the last request below fails because its range
  // runs backwards.
  EXPECT_EQ(DosQuerySysInfo(QSV_TIME_LOW, QSV_TIME_HIGH, values, sizeof values[0]), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(DosQuerySysInfo(1, 1, values, sizeof values), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosQuerySysInfo(QSV_TIME_HIGH, QSV_TIME_LOW, values, sizeof values), ERROR_INVALID_PARAMETER);
}

TEST(ClockDateTime, local_time_or_the_test_stamp) {
  DATETIME stamp{14, 5, 9, 0, 24, 12, 2026, -60, 4};
  SetTestDateTime(&stamp);
  DATETIME got{};
  ASSERT_EQ(DosGetDateTime(&got), NO_ERROR);
  EXPECT_EQ(got.hours, 14);
  EXPECT_EQ(got.minutes, 5);
  EXPECT_EQ(got.seconds, 9);
  EXPECT_EQ(got.year, 2026);
  EXPECT_EQ(got.timezone, -60);

  SetTestDateTime(nullptr);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  ASSERT_EQ(DosGetDateTime(&got), NO_ERROR);
  EXPECT_EQ(got.year, local.tm_year + 1900);
  EXPECT_EQ(got.month, local.tm_mon + 1);
  EXPECT_EQ(got.day, local.tm_mday);
  EXPECT_EQ(got.weekday, local.tm_wday);
  // tm_gmtoff is in seconds east of UTC, while timezone is in minutes with west positive: 3600
  // becomes -60, as in the stamp above.
  EXPECT_EQ(got.timezone, -local.tm_gmtoff / 60);
  EXPECT_LT(got.hundredths, 100);
}

}  // namespace
