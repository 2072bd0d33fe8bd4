// SPDX-License-Identifier: GPL-2.0-or-later
// The notification protocol against a datagram socket of the test named in
// NOTIFY_SOCKET, by path and in the abstract namespace; the watchdog's period
// from WATCHDOG_USEC; nothing at all without the variable.
#include "platform/base/systemd_notify.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "tests/support/notify_receiver.h"
#include "tests/support/temp_folder.h"

namespace {

class SystemdNotify : public ::testing::Test {
 protected:
  void TearDown() override {
    // All three variables go, also those a test did not set, and the reset after them keeps the
    // last socket from serving the next test.
    for (const char *name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"}) unsetenv(name);
    ResetServiceManagerForTesting();
  }
  // The reset must follow setenv, so that the new name is the one taken up.
  void Use(const std::string &name) {
    setenv("NOTIFY_SOCKET", name.c_str(), 1);
    ResetServiceManagerForTesting();
  }
};

TEST_F(SystemdNotify, messages_reach_a_socket_by_path_and_by_abstract_name) {
  const TempFolder folder("kivro-notify");
  // The process id keeps two runs at the same time apart: abstract names belong to no folder and
  // are shared by the whole network namespace.
  const std::string names[] = {folder.File("notify"), "@kivro-notify-test-" + std::to_string(getpid())};
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    // Bound before the variable names it, so there is a socket to receive the first message.
    NotifyReceiver receiver(name);
    ASSERT_TRUE(receiver.bound());
    Use(name);
    EXPECT_TRUE(ServiceManagerListens());
    EXPECT_TRUE(NotifyServiceManager("READY=1\nSTATUS=Wait: home.example.test at ---"));
    // Both assignments arrive as one datagram with the newline between them.
    EXPECT_EQ(receiver.Next(), "READY=1\nSTATUS=Wait: home.example.test at ---");
    EXPECT_TRUE(NotifyServiceManager("WATCHDOG=1"));
    EXPECT_EQ(receiver.Next(), "WATCHDOG=1");
  }
}

TEST_F(SystemdNotify, without_a_usable_variable_nothing_is_sent) {
  // The unusable values: unset, empty, a path that is not absolute, and an "@" with no name after
  // it.
  for (const char *value : {static_cast<const char *>(nullptr), "", "relative/path", "@"}) {
    SCOPED_TRACE(value == nullptr ? "unset" : value);
    if (value == nullptr)
      unsetenv("NOTIFY_SOCKET");
    else
      setenv("NOTIFY_SOCKET", value, 1);
    ResetServiceManagerForTesting();
    EXPECT_FALSE(ServiceManagerListens());
    EXPECT_FALSE(NotifyServiceManager("READY=1"));
    // A valid period of one second, so the 0 below can only come from the missing socket.
    setenv("WATCHDOG_USEC", "1000000", 1);
    EXPECT_EQ(WatchdogPingPeriodMs(), 0u);
  }
}

TEST_F(SystemdNotify, the_watchdog_wants_a_ping_at_half_its_time_out) {
  const std::string name = "@kivro-watchdog-test-" + std::to_string(getpid());
  NotifyReceiver receiver(name);
  ASSERT_TRUE(receiver.bound());
  Use(name);
  const std::string self = std::to_string(getpid());
  const struct {
    const char *usec;
    const char *pid;  // nullptr: unset
    ULONG period_ms;
  } cases[] = {
      {"180000000", nullptr, 90000},
      {"1000000", self.c_str(), 500},
      {"1000000", "1", 0},                                // another process's watchdog
      {"99999999999999999999999", nullptr, 0xFFFFFFFFu},  // held at the longest
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.usec) + " pid " + (c.pid ? c.pid : "unset"));
    setenv("WATCHDOG_USEC", c.usec, 1);
    if (c.pid != nullptr)
      setenv("WATCHDOG_PID", c.pid, 1);
    else
      unsetenv("WATCHDOG_PID");
    EXPECT_EQ(WatchdogPingPeriodMs(), c.period_ms);
  }
}

// A time-out under a second, or one that is no number, would ask for pings by
// the thousand a second: it is refused with one line that says why.
TEST_F(SystemdNotify, a_watchdog_time_out_under_a_second_or_no_number_is_refused_with_one_message) {
  const std::string name = "@kivro-watchdog-refused-" + std::to_string(getpid());
  NotifyReceiver receiver(name);
  ASSERT_TRUE(receiver.bound());
  Use(name);
  unsetenv("WATCHDOG_PID");
  for (const char *usec : {"1", "999999", "0", "5garbage", "-5", "", " 1000000", "1000000 ", "1e6", "\x1b[2J"}) {
    SCOPED_TRACE(usec);
    setenv("WATCHDOG_USEC", usec, 1);
    testing::internal::CaptureStderr();
    const ULONG period = WatchdogPingPeriodMs();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(period, 0u);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.rfind("kivro: WATCHDOG_USEC=", 0), 0u) << said;
    EXPECT_NE(said.find("1 s or more"), std::string::npos) << said;
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << "a control character reached standard error";
  }
}

}  // namespace
