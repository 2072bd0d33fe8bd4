// The notification protocol against a datagram socket of the test named in
// NOTIFY_SOCKET, by path and in the abstract namespace; the watchdog's period
// from WATCHDOG_USEC; nothing at all without the variable.
#include "platform/base/systemd_notify.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

/// A datagram socket bound to a path or an abstract name ("@...").
class NotifyReceiver {
 public:
  explicit NotifyReceiver(const std::string &name) : name_(name) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    if (name[0] == '@') address.sun_path[0] = '\0';
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    bound_ = bind(fd_, reinterpret_cast<sockaddr *>(&address), length) == 0;
  }
  ~NotifyReceiver() {
    close(fd_);
    if (name_[0] == '/') unlink(name_.c_str());
  }
  bool bound() const { return bound_; }
  /// The next datagram, or "" when none comes within the guard.
  std::string Next(int guard_ms = 5000) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, guard_ms) != 1) return "";
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
  }

 private:
  std::string name_;
  int fd_ = -1;
  bool bound_ = false;
};

class SystemdNotify : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char *name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"}) unsetenv(name);
    ResetServiceManagerForTesting();
  }
  void Use(const std::string &name) {
    setenv("NOTIFY_SOCKET", name.c_str(), 1);
    ResetServiceManagerForTesting();
  }
};

TEST_F(SystemdNotify, messages_reach_a_socket_by_path_and_by_abstract_name) {
  char folder[] = "/tmp/kivro-notify-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string names[] = {std::string(folder) + "/notify", "@kivro-notify-test-" + std::to_string(getpid())};
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    NotifyReceiver receiver(name);
    ASSERT_TRUE(receiver.bound());
    Use(name);
    EXPECT_TRUE(ServiceManagerListens());
    EXPECT_TRUE(NotifyServiceManager("READY=1\nSTATUS=Wait: home.example.test at ---"));
    EXPECT_EQ(receiver.Next(), "READY=1\nSTATUS=Wait: home.example.test at ---");
    EXPECT_TRUE(NotifyServiceManager("WATCHDOG=1"));
    EXPECT_EQ(receiver.Next(), "WATCHDOG=1");
  }
  rmdir(folder);
}

TEST_F(SystemdNotify, without_a_usable_variable_nothing_is_sent) {
  for (const char *value : {static_cast<const char *>(nullptr), "", "relative/path", "@"}) {
    SCOPED_TRACE(value == nullptr ? "unset" : value);
    if (value == nullptr)
      unsetenv("NOTIFY_SOCKET");
    else
      setenv("NOTIFY_SOCKET", value, 1);
    ResetServiceManagerForTesting();
    EXPECT_FALSE(ServiceManagerListens());
    EXPECT_FALSE(NotifyServiceManager("READY=1"));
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
      {"400000", self.c_str(), 200},
      {"1000", nullptr, 1},
      {"400000", "1", 0},  // another process's watchdog
      {"0", nullptr, 0},
      {"-5", nullptr, 0},
      {"", nullptr, 0},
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

}  // namespace
