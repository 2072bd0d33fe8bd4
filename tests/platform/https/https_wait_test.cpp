// SPDX-License-Identifier: GPL-2.0-or-later
// A GET waits through the calling thread's network wait (net::ThreadWaitHook),
// as a transaction of our own service does: on curl's sockets and the
// program's closing descriptor, again after a wait that returns early, and a
// close made inside the wait (as a window's close button does on the UI
// thread) cuts a handshake that never completes.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/net/closing.h"
#include "platform/net/net.h"
#include "tests/platform/https/https_fixture.h"

namespace {

constexpr long kLongTimeoutMs = 600000;
constexpr auto kGuard = std::chrono::seconds(30);

// What the hooks saw; written on the GET's thread, read after it.
struct HookRecord {
  int calls = 0;
  bool closing_watched = false;  // the closing descriptor was among the fds
  bool socket_watched = false;   // and a descriptor of curl's beside it
};
HookRecord record;

void Note(const pollfd *fds, nfds_t count) {
  ++record.calls;
  const int closing = net::ClosingDescriptor();
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].fd == closing) {
      record.closing_watched = true;
    } else if (fds[i].fd >= 0 && fds[i].events != 0) {
      record.socket_watched = true;
    }
  }
}

int RecordingHook(pollfd *fds, nfds_t count, int timeout_ms) {
  Note(fds, count);
  return ::poll(fds, count, timeout_ms);
}

// Every other wait says "not yet" at once, as a display's loop may after an
// event of its own; the others wait.
int ImpatientHook(pollfd *fds, nfds_t count, int timeout_ms) {
  Note(fds, count);
  if (record.calls % 2 == 1) return 0;
  return ::poll(fds, count, timeout_ms);
}

/// One GET on a thread of its own whose network wait is hook.
GetResult GetWithHook(net::WaitHook hook, const GetCase &c) {
  GetResult got;
  std::thread([&] {
    net::SetThreadWaitHook(hook);
    record = {};
    got = Get(c);
  }).join();
  return got;
}

TEST_F(HttpsTest, a_get_waits_through_the_threads_hook_on_curls_sockets_and_the_close) {
  const GetResult got = GetWithHook(RecordingHook, {.url = Url("/checkip"), .ca_file = authority_.ca_file().c_str()});
  ASSERT_EQ(got.outcome, KIVRO_HTTPS_OK) << got.detail;
  EXPECT_EQ(got.status, 200);
  EXPECT_GT(record.calls, 0) << "the GET never waited through the hook";
  EXPECT_TRUE(record.socket_watched);
  EXPECT_TRUE(record.closing_watched) << "a close during the wait would go unseen";
}

TEST_F(HttpsTest, a_hook_that_returns_early_still_brings_the_whole_answer) {
  const GetResult got =
      GetWithHook(ImpatientHook, {.url = Url(std::string("/nic/update?hostname=") + kHostName + "&myip=192.0.2.1"),
                                  .ca_file = authority_.ca_file().c_str()});
  ASSERT_EQ(got.outcome, KIVRO_HTTPS_OK) << got.detail;
  EXPECT_EQ(got.body, "good 192.0.2.1\n");
  EXPECT_GT(record.calls, 1);
}

// The close comes from inside the wait, as the close button's input does on
// the UI thread. The program's close cannot be undone: a process of its own.
std::atomic<bool> hello_seen{false};

int ClosingHook(pollfd *fds, nfds_t count, int timeout_ms) {
  Note(fds, count);
  if (hello_seen) net::BeginClosing();
  return ::poll(fds, count, std::min(timeout_ms, 10));
}

TEST(HttpsHookClose, a_close_made_in_the_wait_cuts_a_handshake_that_never_completes) {
  NoProxyEnvironment no_proxy;
  SilentListener silent;
  auto get = std::async(std::launch::async, [&] {
    net::SetThreadWaitHook(ClosingHook);
    return Get(
        {.url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/checkip", .timeout_ms = kLongTimeoutMs});
  });
  ASSERT_TRUE(silent.WaitForHello());
  hello_seen = true;
  ASSERT_EQ(get.wait_for(kGuard), std::future_status::ready) << "the close in the wait did not cut the handshake";
  const GetResult got = get.get();
  EXPECT_EQ(got.outcome, KIVRO_HTTPS_CLOSING) << got.detail;
  EXPECT_EQ(got.status, 0);
}

}  // namespace
