// SPDX-License-Identifier: GPL-2.0-or-later
// The real worker thread, its loop unchanged, against the fake service and
// the test clock. Each case runs in a process of its own, since the worker
// thread lives until the process ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/thread.h"
#include "platform/net/net_watch.h"
#include "state/client_state.h"
#include "tests/support/test_clock.h"
#include "tests/support/wait_until.h"
#include "tests/update/worker_fixture.h"
#include "update/network_news.h"
#include "update/update_worker.h"

namespace {

constexpr const char *kSeen = "203.0.113.7";
constexpr int kGuardMs = 10000;

using PostList = std::vector<WorkerPost>;

class UpdateWorkerLoop : public WorkerTest {
 protected:
  void StartWorker() {
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, UpdateWorker, 0, 0, 25000), NO_ERROR);
    ASSERT_TRUE(WaitForSleepers(1, kGuardMs)) << "the worker never went to sleep";
  }

  /// Lets one minute pass and waits until the worker sleeps again.
  void OneMinute() {
    AdvanceTestClock(60);
    ASSERT_TRUE(WaitForSleepers(1, kGuardMs)) << "the worker did not come back to sleep";
  }

  std::int32_t LastUpdate() {
    StateLockGuard hold;
    return ClientState.LastUpdate;
  }

  USHORT Source() {
    StateLockGuard hold;
    return ClientState.IpSource;
  }
};

/// Polls until condition holds or the guard passes.
bool Eventually(const std::function<bool()> &condition) {
  return WaitUntil(condition, std::chrono::milliseconds(kGuardMs));
}

int Shell(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

TEST_F(UpdateWorkerLoop, stored_success_checks_at_once_then_after_each_interval) {
  PrepareState(IpSourceNat);  // interval 5 minutes
  CopyText(ClientState.LastIP, "192.0.2.1");
  ClientState.LastUpdate = static_cast<std::int32_t>(kStartTime - 7200);
  service_.SetDefault(8245, FakeAction::Answer(AddressAnswer("198.51.100.8")));
  service_.Enqueue(80, FakeAction::Answer(AddressAnswer(kSeen)));  // start
  service_.Enqueue(80, FakeAction::Answer(AddressAnswer(kSeen)));  // first check
  service_.Enqueue(80, FakeAction::Answer(StatusAnswer(StatusSet)));
  service_.SetDefault(80, FakeAction::Answer(AddressAnswer(kSeen)));

  StartWorker();

  EXPECT_EQ(Posts(), (PostList{HostRefresh, StatusRefresh, HostRefresh, StatusResult(StatusSet)}));
  EXPECT_EQ(CountRequests("update.php"), 1);
  EXPECT_EQ(LastUpdate(), static_cast<std::int32_t>(kStartTime));

  // Four wake-ups inside the interval: nothing is asked.
  const int connections = service_.Connections(80);
  for (int minute = 1; minute <= 4; ++minute) OneMinute();
  EXPECT_EQ(service_.Connections(80), connections);

  // The fifth minute completes the interval: a check, the address unchanged.
  OneMinute();
  EXPECT_EQ(service_.Connections(80), connections + 1);
  const PostList posts = Posts();
  ASSERT_GE(posts.size(), 2u);
  EXPECT_EQ(posts.back(), StatusResult(StatusAlreadySet));
  EXPECT_EQ(CountRequests("update.php"), 1);
  EXPECT_EQ(LastUpdate(), static_cast<std::int32_t>(kStartTime + 300));
}

TEST_F(UpdateWorkerLoop, first_start_detects_once_and_never_checks_by_itself) {
  PrepareState(IpSourceNat);
  service_.SetDefault(FakeAction::Answer(AddressAnswer(kSeen)));

  StartWorker();
  for (int minute = 1; minute <= 12; ++minute) OneMinute();

  EXPECT_EQ(service_.Requests().size(), 2u);
  EXPECT_EQ(Posts(), (PostList{HostRefresh, StatusRefresh}));
  EXPECT_STREQ(ClientState.CurrentAddress, kSeen);
  EXPECT_EQ(LastUpdate(), 0);
}

TEST_F(UpdateWorkerLoop, a_failed_check_stops_background_updating) {
  PrepareState(IpSourceNat);
  CopyText(ClientState.LastIP, kSeen);
  ClientState.LastUpdate = static_cast<std::int32_t>(kStartTime - 60);
  service_.SetDefault(8245, FakeAction::Answer(AddressAnswer("198.51.100.8")));
  service_.Enqueue(80, FakeAction::Answer(AddressAnswer(kSeen)));  // start
  service_.SetDefault(80, FakeAction::CloseWithoutAnswer());       // every check after

  StartWorker();  // pulled back by one interval: the first pass checks and fails
  EXPECT_EQ(Posts(), (PostList{HostRefresh, StatusRefresh, StatusResult(ResultNoVisibleAddress)}));
  EXPECT_EQ(LastUpdate(), 0);

  const std::size_t requests = service_.Requests().size();
  for (int minute = 1; minute <= 10; ++minute) OneMinute();
  EXPECT_EQ(service_.Requests().size(), requests);
}

// ---- Retry on ---------------------------------------------------------------

/// A stored success with another address, the source port 8245, Retry on;
/// nothing listens at start (the network is down).
class RetryLoop : public UpdateWorkerLoop {
 protected:
  void PrepareDownAtStart(std::int32_t retry) {
    PrepareState(IpSourceProxy);
    ClientState.Retry = retry;
    CopyText(ClientState.LastIP, "192.0.2.1");
    ClientState.LastUpdate = static_cast<std::int32_t>(kStartTime - 7200);
    service_.Stop();
  }
};

TEST_F(RetryLoop, network_down_at_start_then_the_update_arrives_on_the_retry_schedule) {
  PrepareDownAtStart(1);
  StartWorker();
  // The check right after the start meets the same fault: tried in a minute.
  EXPECT_EQ(Posts(), (PostList{HostRefresh,
                               StatusRefresh,
                               {WorkerPost::kStatus, kStatusRetriedResult, ResultConnectFailed},
                               {WorkerPost::kStatus, kStatusNextTry, 1}}));
  EXPECT_EQ(Source(), IpSourceProxy);
  EXPECT_NE(LastUpdate(), 0);

  // The service comes back: the start-up queries (8245, 80), the check's
  // (80, 8245) and the update on port 8245.
  FakeService back;
  ASSERT_TRUE(back.Start()) << back.Error();
  back.SetDefault(80, FakeAction::Answer(AddressAnswer(kSeen)));
  back.Enqueue(8245, FakeAction::Answer(AddressAnswer(kSeen)));
  back.Enqueue(8245, FakeAction::Answer(AddressAnswer(kSeen)));
  back.Enqueue(8245, FakeAction::Answer(StatusAnswer(StatusSet)));

  OneMinute();
  EXPECT_EQ(Posts().back(), StatusResult(StatusSet));
  EXPECT_EQ(Source(), IpSourceProxy) << "the source was switched";
  EXPECT_EQ(LastUpdate(), static_cast<std::int32_t>(kStartTime + 60));
  EXPECT_STREQ(ClientState.LastIP, kSeen);
  int updates = 0;
  for (const FakeRequest &r : back.Requests()) updates += r.bytes.find("update.php") != std::string::npos;
  EXPECT_EQ(updates, 1);
}

TEST_F(RetryLoop, network_down_at_start_without_retry_falls_back_and_stops) {
  PrepareDownAtStart(0);
  StartWorker();
  EXPECT_EQ(Source(), IpSourceLocal);
  EXPECT_EQ(Posts().back(), StatusResult(ResultConnectFailed));
  EXPECT_EQ(LastUpdate(), 0);

  FakeService back;
  ASSERT_TRUE(back.Start()) << back.Error();
  back.SetDefault(FakeAction::Answer(AddressAnswer(kSeen)));
  for (int minute = 1; minute <= 10; ++minute) OneMinute();
  EXPECT_TRUE(back.Requests().empty());
}

// The kernel's news, live in the test's namespace: fifty addresses added
// together wake the worker for one check, and no more follow from them.
TEST_F(RetryLoop, a_burst_of_fifty_address_changes_makes_one_check) {
  PrepareState(IpSourceNat);
  ClientState.Retry = 1;
  CopyText(ClientState.LastIP, kSeen);
  ClientState.LastUpdate = static_cast<std::int32_t>(kStartTime);  // waiting: the interval runs
  service_.SetDefault(FakeAction::Answer(AddressAnswer(kSeen)));
  Shell("ip link del lan0");
  ASSERT_EQ(Shell("ip link add lan0 type veth peer name lan1"), 0) << "cannot create a veth pair";

  StartWorker();
  const int asked = service_.Connections(80);
  std::string batch;
  for (int i = 1; i <= 50; ++i) batch += "address add 10.77.0." + std::to_string(i) + "/32 dev lan0\n";
  ASSERT_EQ(std::system(("printf '" + batch + "' | ip -batch - >/dev/null 2>&1").c_str()), 0);

  ASSERT_TRUE(Eventually([&] { return service_.Connections(80) > asked; })) << "the news woke no check";
  ASSERT_TRUE(WaitForSleepers(1, kGuardMs));
  EXPECT_EQ(service_.Connections(80), asked + 1);
  EXPECT_EQ(Posts().back(), StatusResult(StatusAlreadySet));

  // A minute on, the interval (5 minutes) has not passed: a check now could
  // only answer news left over from the burst.
  OneMinute();
  EXPECT_EQ(service_.Connections(80), asked + 1) << "the burst counted more than once";
  Shell("ip link del lan0");
}

// With Retry off the kernel's news never cuts the minute short: a check that
// came due in the middle of a pause waits for the pause's end, news or not.
TEST_F(RetryLoop, with_retry_off_the_networks_news_leaves_the_minute_whole) {
  PrepareState(IpSourceNat);  // Retry off, interval 5 minutes
  CopyText(ClientState.LastIP, kSeen);
  ClientState.LastUpdate = static_cast<std::int32_t>(kStartTime);
  service_.SetDefault(FakeAction::Answer(AddressAnswer(kSeen)));
  Shell("ip link del lan0");
  ASSERT_EQ(Shell("ip link add lan0 type veth peer name lan1"), 0) << "cannot create a veth pair";
  // The program watches the network whatever Retry says.
  StartNetworkNews();
  StartWorker();
  const int asked = service_.Connections(80);
  ASSERT_EQ(asked, 2) << "the start-up query and the first check";
  {
    StateLockGuard hold;
    ClientState.LastUpdate = static_cast<std::int32_t>(kStartTime - 270);  // due 30 s into the pause
  }
  AdvanceTestClock(30);
  ASSERT_TRUE(WaitForSleepers(1, kGuardMs));

  ASSERT_EQ(Shell("ip addr add 10.78.0.1/24 dev lan0"), 0);
  // The news arrives and is left where it is: the worker is not waiting for it.
  ASSERT_TRUE(Eventually([] { return TakeNetworkNews(); })) << "the news never came, or the worker took it";
  ASSERT_TRUE(WaitForSleepers(1, kGuardMs));
  EXPECT_EQ(service_.Connections(80), asked) << "the news cut the pause short";

  AdvanceTestClock(30);
  ASSERT_TRUE(Eventually([&] { return service_.Connections(80) > asked; }));
  ASSERT_TRUE(WaitForSleepers(1, kGuardMs));
  EXPECT_EQ(LastUpdate(), static_cast<std::int32_t>(kStartTime + 60)) << "the check was not at the minute";
  Shell("ip link del lan0");
}

// A service up 10 s of every 30 s (its port 80 resets the rest of the time),
// met by the real loop with the spread tries: the retries' pauses end when
// they are due, so the spread moves them through the period, and within 40
// minutes one meets the service up. Without the spread every try would come
// in the phase of the first.
TEST_F(RetryLoop, a_service_down_on_a_period_is_met_up_by_the_spread_retries) {
  PrepareState(IpSourceLocal);  // the update on port 80, the address from lo
  ClientState.Retry = 1;
  CopyText(ClientState.LastIP, "192.0.2.1");
  ClientState.LastUpdate = static_cast<std::int32_t>(kStartTime - 7200);
  SeedTestRandom(6);  // a sequence that meets the service down several times first
  const auto up = [](ULONG t) { return (t - kStartTime) % 30 >= 20; };
  const auto serve = [&](ULONG t) {
    service_.SetDefault(80, up(t) ? FakeAction::Answer(StatusAnswer(StatusSet)) : FakeAction::Reset());
  };
  service_.SetDefault(8245, FakeAction::Answer(AddressAnswer(kSeen)));
  serve(kStartTime);

  StartWorker();
  std::set<ULONG> phases;
  int tries = 0;
  const auto note_tries = [&] {
    // Port 80 takes only updates here: its start-up query failed, and a
    // source that failed at start is not asked by the checks.
    for (; tries < service_.Connections(80) - 1; ++tries) phases.insert((TestClockNow() - kStartTime) % 30);
  };
  bool set = false;
  while (!set && TestClockNow() - kStartTime < 40 * 60) {
    serve(TestClockNow() + 1);
    AdvanceTestClock(1);
    ASSERT_TRUE(WaitForSleepers(1, kGuardMs));
    note_tries();
    const PostList posts = Posts();
    set = !posts.empty() && posts.back() == StatusResult(StatusSet);
  }
  EXPECT_TRUE(set) << "not met up in 40 minutes; tries " << tries;
  EXPECT_GE(tries, 4) << "met up too soon: the seed shows little";
  EXPECT_GE(phases.size(), 4u) << "the tries kept to a few phases";
  EXPECT_TRUE(up(TestClockNow()));
}

// The news the kernel has reported to the program so far.
std::atomic<int> news_noted_{0};

// Counted after the post, so a test that sees the count sees a worker that
// has been woken.
void CountAndNote() {
  NoteNetworkNews();
  ++news_noted_;
}

// The local source's address flapping for a minute in the real loop, with
// the kernel's news: the first change is registered at once, the others
// wait, and the pause ends when the minute since that check does, so the
// newest address is registered then; no update comes in between.
TEST_F(RetryLoop, a_flapping_local_address_makes_one_update_a_minute_in_the_loop) {
  PrepareState(IpSourceLocal);
  ClientState.Retry = 1;
  CopyText(ClientState.Device, "lan0");
  CopyText(ClientState.LastIP, "10.57.0.1");
  ClientState.LastUpdate = static_cast<std::int32_t>(kStartTime);
  service_.SetDefault(8245, FakeAction::Answer(AddressAnswer(kSeen)));
  service_.SetDefault(80, FakeAction::Answer(std::string("HTTP/1.0 200 OK\r\n\r\nstatus=1\n") + kSeen));
  Shell("ip link del lan0");
  ASSERT_EQ(Shell("ip link add lan0 type veth peer name lan1"), 0) << "cannot create a veth pair";
  ASSERT_EQ(Shell("ip addr add 10.57.0.1/24 dev lan0"), 0);
  ASSERT_EQ(Shell("ip link set lan0 up"), 0);
  // The watch counts the news it gives the worker (the worker's own start of
  // it is then a no-op), so each flap can be waited for.
  ASSERT_TRUE(net::StartNetWatch(CountAndNote));
  StartWorker();
  ASSERT_EQ(CountRequests("update.php"), 0) << "the start registered a new address";

  int address = 1;
  // Replaces lan0's address and waits until the worker has had the news and
  // sleeps again: a sleeper whose semaphore is posted does not count.
  const auto flap = [&] {
    const int before = news_noted_.load();
    ASSERT_EQ(Shell("printf 'address del 10.57.0." + std::to_string(address) + "/24 dev lan0\\naddress add 10.57.0." +
                    std::to_string(address + 1) + "/24 dev lan0\\n' | ip -batch -"),
              0);
    ++address;
    ASSERT_TRUE(Eventually([&] { return news_noted_.load() > before; })) << "no news of the change";
    ASSERT_TRUE(WaitForSleepers(1, kGuardMs));
  };
  flap();
  // A loaded machine can split the removal and the addition into two pieces
  // of news; the check for the first then finds no address, and the one for
  // the second sends the update.
  ASSERT_TRUE(Eventually([&] { return CountRequests("update.php") == 1; })) << "the first change waited";
  ASSERT_TRUE(WaitForSleepers(1, kGuardMs));
  for (int second = 2; second < 60; second += 2) {
    AdvanceTestClock(2);
    ASSERT_TRUE(WaitForSleepers(1, kGuardMs));
    flap();
  }
  EXPECT_EQ(CountRequests("update.php"), 1) << "the flapping made more than one update within the minute";

  AdvanceTestClock(2);  // the minute since the first change's check is over
  ASSERT_TRUE(Eventually([&] { return CountRequests("update.php") == 2; })) << "the newest address waited on";
  ASSERT_TRUE(WaitForSleepers(1, kGuardMs));
  const std::vector<FakeRequest> requests = service_.Requests();
  EXPECT_NE(requests.back().bytes.find("&ip=10.57.0." + std::to_string(address) + " "), std::string::npos)
      << requests.back().bytes;
  Shell("ip link del lan0");
}

}  // namespace
