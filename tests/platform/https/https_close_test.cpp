// SPDX-License-Identifier: GPL-2.0-or-later
// A handshake that never completes: the caller's close cuts it at once, the
// deadline bounds it, and the program's own close (platform/net/closing.h)
// and KIVRO_NET_TIMEOUT reach the module through HttpsGet.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "platform/net/closing.h"
#include "tests/platform/https/https_fixture.h"
#include "tests/support/scoped_env.h"

namespace {

using Clock = std::chrono::steady_clock;

// Far beyond any wait of these tests: only a close can end a GET this soon.
constexpr long kLongTimeoutMs = 600000;
constexpr auto kGuard = std::chrono::seconds(30);

std::string SilentUrl(const SilentListener &listener) {
  return "https://127.0.0.1:" + std::to_string(listener.port()) + "/checkip";
}

TEST(HttpsClose, a_close_cuts_a_handshake_that_never_completes) {
  SilentListener silent;
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  auto get = std::async(std::launch::async, [&] {
    return Get({.url = SilentUrl(silent), .timeout_ms = kLongTimeoutMs, .closing_fd = pipe_fds[0]});
  });
  ASSERT_TRUE(silent.WaitForHello());
  EXPECT_EQ(get.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
  ASSERT_EQ(get.wait_for(kGuard), std::future_status::ready) << "the close did not cut the handshake";
  const GetResult got = get.get();
  EXPECT_EQ(got.outcome, KIVRO_HTTPS_CLOSING) << got.detail;
  EXPECT_EQ(got.status, 0);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST(HttpsClose, the_deadline_bounds_a_handshake_that_never_completes) {
  SilentListener silent;
  const auto start = Clock::now();
  auto get = std::async(std::launch::async, [&] { return Get({.url = SilentUrl(silent), .timeout_ms = 700}); });
  ASSERT_EQ(get.wait_for(kGuard), std::future_status::ready) << "the deadline did not end the handshake";
  const GetResult got = get.get();
  EXPECT_EQ(got.outcome, KIVRO_HTTPS_TIMED_OUT) << got.detail;
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(700));
}

TEST(HttpsProgramDeadline, takes_kivro_net_timeout_when_the_caller_gives_none) {
  ScopedEnv timeout("KIVRO_NET_TIMEOUT", "0.7");
  SilentListener silent;
  const auto start = Clock::now();
  auto get = std::async(std::launch::async, [&] { return Get({.url = SilentUrl(silent), .timeout_ms = 0}); });
  ASSERT_EQ(get.wait_for(kGuard), std::future_status::ready);
  EXPECT_EQ(get.get().outcome, KIVRO_HTTPS_TIMED_OUT);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(700));
}

// slow.kivro.test is asked of the namespace's name server at 127.0.0.1:53
// (tests/netns/in-netns), which here reads the question and never answers.
class SilentNameServer {
 public:
  SilentNameServer() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(53);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a), 0) << "not in a namespace of its own?";
  }
  ~SilentNameServer() { close(fd_); }
  /// Waits (guarded) until a question has come.
  bool WaitForQuestion() const {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 30000) == 1;
  }

 private:
  int fd_ = -1;
};

const char kSlowUrl[] = "https://slow.kivro.test/checkip";

TEST(HttpsResolution, the_deadline_bounds_a_resolution_that_never_ends) {
  SilentNameServer dns;
  const auto start = Clock::now();
  auto get = std::async(std::launch::async, [&] { return Get({.url = kSlowUrl, .timeout_ms = 700}); });
  ASSERT_EQ(get.wait_for(kGuard), std::future_status::ready) << "the deadline did not end the resolution";
  const GetResult got = get.get();
  EXPECT_EQ(got.outcome, KIVRO_HTTPS_TIMED_OUT) << got.detail;
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(700));
}

TEST(HttpsResolution, a_close_cuts_a_resolution_that_never_ends) {
  SilentNameServer dns;
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  auto get = std::async(std::launch::async, [&] {
    return Get({.url = kSlowUrl, .timeout_ms = kLongTimeoutMs, .closing_fd = pipe_fds[0]});
  });
  ASSERT_TRUE(dns.WaitForQuestion());
  ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
  ASSERT_EQ(get.wait_for(kGuard), std::future_status::ready) << "the close did not cut the resolution";
  EXPECT_EQ(get.get().outcome, KIVRO_HTTPS_CLOSING);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

// The program's close cannot be undone: this test runs in a process of its own.
TEST(HttpsProgramClose, the_programs_close_cuts_the_get_at_once) {
  SilentListener silent;
  auto get =
      std::async(std::launch::async, [&] { return Get({.url = SilentUrl(silent), .timeout_ms = kLongTimeoutMs}); });
  ASSERT_TRUE(silent.WaitForHello());
  net::BeginClosing();
  ASSERT_EQ(get.wait_for(kGuard), std::future_status::ready) << "the program's close did not cut the handshake";
  EXPECT_EQ(get.get().outcome, KIVRO_HTTPS_CLOSING);
  // Later ones fail at once, without a connection.
  EXPECT_EQ(Get({.url = SilentUrl(silent), .timeout_ms = kLongTimeoutMs}).outcome, KIVRO_HTTPS_CLOSING);
}

}  // namespace
