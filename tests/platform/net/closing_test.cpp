// SPDX-License-Identifier: GPL-2.0-or-later
// The program's close as the network layer sees it: once it begins, every
// wait in progress ends at once and every later call fails at once, as
// interrupted. The close cannot be undone, so these cases run in a process of
// their own.
#include "platform/net/closing.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/net.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// The thread id of each running case, for the test to see where it waits.
thread_local std::atomic<pid_t> *publish_tid = nullptr;

void PublishThread() {
  if (publish_tid != nullptr) publish_tid->store(static_cast<pid_t>(syscall(SYS_gettid)));
}

// True once the thread sleeps in poll: the number of the system call it is
// in, from /proc, is poll's or ppoll's.
bool WaitsInPoll(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  if (!(in >> number)) return false;
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}

// What a blocked call gave: its result, sock_errno and errno on its thread.
struct Outcome {
  long result;
  int sock_error;
  int error_number;
};

// The calls that wait, each against a peer that never answers, with a
// deadline far beyond the test's guard.
struct WaitCase {
  const char *label;
  Outcome (*call)();
};

Outcome BlockedRecv() {
  int pair[2];
  ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
  char byte;
  PublishThread();
  const int r = net::recv(pair[0], &byte, 1, 0);
  Outcome o{r, net::sock_errno(), errno};
  ::close(pair[0]);
  ::close(pair[1]);
  return o;
}

Outcome BlockedSend() {
  int pair[2];
  ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
  std::vector<char> data(1 << 20, 'x');
  int r = 0;
  PublishThread();
  while ((r = net::send(pair[0], data.data(), static_cast<int>(data.size()), 0)) > 0) {
  }
  Outcome o{r, net::sock_errno(), errno};
  ::close(pair[0]);
  ::close(pair[1]);
  return o;
}

Outcome BlockedConnect() {
  // A listener with a full accept queue drops further connection requests.
  const int full = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(0);
  ::bind(full, reinterpret_cast<sockaddr *>(&a), sizeof a);
  ::listen(full, 0);
  socklen_t length = sizeof a;
  ::getsockname(full, reinterpret_cast<sockaddr *>(&a), &length);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(f, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    fillers.push_back(f);
  }
  const int s = net::socket(AF_INET, SOCK_STREAM, 0);
  PublishThread();
  const int r = net::connect(s, reinterpret_cast<const sockaddr *>(&a), sizeof a);
  Outcome o{r, net::sock_errno(), errno};
  net::soclose(s);
  for (const int f : fillers) ::close(f);
  ::close(full);
  return o;
}

Outcome BlockedResolution() {
  // slow.kivro.test is asked of the name server on the namespace's loopback,
  // which here reads the question and never answers.
  const int dns = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = Loopback(53);
  ::bind(dns, reinterpret_cast<sockaddr *>(&a), sizeof a);
  PublishThread();
  hostent *entry = net::gethostbyname("slow.kivro.test");
  Outcome o{entry == nullptr ? -1 : 0, net::sock_errno(), errno};
  ::close(dns);
  return o;
}

const WaitCase kWaits[] = {
    {"recv", BlockedRecv},
    {"send", BlockedSend},
    {"connect", BlockedConnect},
    {"resolution", BlockedResolution},
};

void ExpectCutShort(const Outcome &o, const char *label) {
  EXPECT_EQ(o.result, -1) << label;
  EXPECT_EQ(o.sock_error, net::SOCEINTR) << label;
  EXPECT_EQ(o.error_number, EINTR) << label;
}

TEST(NetClosing, waits_in_progress_end_at_once_and_later_calls_fail_at_once) {
  setenv("KIVRO_NET_TIMEOUT", "600", 1);
  ASSERT_FALSE(net::Closing());
  std::vector<std::future<Outcome>> running;
  std::vector<std::atomic<pid_t>> tids(std::size(kWaits));
  for (std::size_t i = 0; i < std::size(kWaits); ++i) {
    running.push_back(std::async(std::launch::async, [call = kWaits[i].call, tid = &tids[i]] {
      publish_tid = tid;
      return call();
    }));
  }
  // Each is asleep in its wait before the close begins.
  for (std::size_t i = 0; i < std::size(kWaits); ++i) {
    ASSERT_TRUE(WaitUntil([&] { return tids[i] != 0 && WaitsInPoll(tids[i]); }, 30s))
        << kWaits[i].label << " never waited";
  }

  net::BeginClosing();
  EXPECT_TRUE(net::Closing());
  for (std::size_t i = 0; i < running.size(); ++i) {
    ASSERT_EQ(running[i].wait_for(30s), std::future_status::ready) << kWaits[i].label << " still waits";
    ExpectCutShort(running[i].get(), kWaits[i].label);
  }
  // And from now on, at once, on any thread.
  for (const WaitCase &c : kWaits) {
    std::future<Outcome> later = std::async(std::launch::async, c.call);
    ASSERT_EQ(later.wait_for(30s), std::future_status::ready) << c.label;
    ExpectCutShort(later.get(), c.label);
  }
  // A name the hosts file holds is not looked up either.
  EXPECT_EQ(net::gethostbyname("localhost"), nullptr);
  EXPECT_EQ(net::sock_errno(), net::SOCEINTR);
}

}  // namespace
