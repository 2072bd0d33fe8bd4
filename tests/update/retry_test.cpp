// SPDX-License-Identifier: GPL-2.0-or-later
// Retry on: the worker's start-up and checks, one step at a time, against the
// fake service and the test clock. A passing fault is tried again after 1, 2,
// 4 ... minutes (never more than the interval) and keeps LastUpdate; a status
// the service answered stops background updating as with Retry off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "state/client_state.h"
#include "tests/support/test_clock.h"
#include "tests/update/worker_fixture.h"
#include "update/retry_schedule.h"
#include "update/update_worker.h"

namespace {

constexpr const char *kProxySeen = "198.51.100.8";
constexpr const char *kNatSeen = "203.0.113.7";

using PostList = std::vector<WorkerPost>;

/// A result that the worker tries again in minutes: the result, then the
/// pause to the next try.
PostList Retried(UpdateResult result, int minutes, PostList before = {}) {
  before.push_back({WorkerPost::kStatus, kStatusRetriedResult, result});
  before.push_back({WorkerPost::kStatus, kStatusNextTry, minutes});
  return before;
}

/// The last n posts.
PostList Last(const PostList &posts, std::size_t n) {
  return posts.size() < n ? posts : PostList(posts.end() - static_cast<std::ptrdiff_t>(n), posts.end());
}

// ---- The schedule ----------------------------------------------------------

TEST(RetrySchedule, pauses_double_from_one_minute_up_to_the_interval) {
  const struct {
    std::uint32_t interval;
    std::vector<std::uint32_t> pauses;  // after 1, 2, 3 ... faults in a row
  } cases[] = {
      {300, {60, 120, 240, 300, 300, 300}},
      {600, {60, 120, 240, 480, 600, 600}},
      {3600, {60, 120, 240, 480, 960, 1920, 3600, 3600}},
  };
  for (const auto &c : cases) {
    for (std::size_t i = 0; i < c.pauses.size(); ++i)
      EXPECT_EQ(RetryPause(static_cast<int>(i) + 1, c.interval), c.pauses[i])
          << "interval " << c.interval << ", fault " << i + 1;
  }
  // Months of faults never overflow the doubling.
  EXPECT_EQ(RetryPause(100000, 3600), 3600u);
}

TEST(RetrySchedule, is_due_from_its_pause_on_and_at_once_after_a_clock_set_back) {
  UseTestClock(kStartTime);  // random numbers in the middle: no jitter
  RetrySchedule s;
  EXPECT_FALSE(RetryDue(s, 1000)) << "nothing pending";
  NoteFault(&s, 1000, 300);
  EXPECT_FALSE(RetryDue(s, 1059));
  EXPECT_TRUE(RetryDue(s, 1060));
  EXPECT_TRUE(RetryDue(s, 999)) << "a clock set back";
  EXPECT_EQ(RetryMinutes(s), 1);
  NoteFault(&s, 1060, 300);
  EXPECT_EQ(s.faults, 2);
  EXPECT_FALSE(RetryDue(s, 1179));
  EXPECT_TRUE(RetryDue(s, 1180));
  EXPECT_EQ(RetryMinutes(s), 2);
}

TEST(RetrySchedule, passing_faults_are_the_results_found_here) {
  for (const UpdateResult r : {ResultNoStatus, ResultResolveFailed, ResultConnectFailed, ResultReadTimedOut,
                               ResultWriteFailed, ResultInterfaceDown, ResultNoVisibleAddress, ResultNoStatusNotSaved})
    EXPECT_TRUE(IsPassingFault(r)) << r;
  // The service said no, whatever its number (its -5 is no failed connect),
  // or the password store could not give the password (read once at start:
  // trying again cannot mend it).
  for (const UpdateResult r : {StatusAlreadySet, StatusSet, StatusNoHost, StatusBadPassword, StatusBanned,
                               StatusPrivateAddress, UpdateResult{5}, StatusClientDisabled, UpdateResult{-1},
                               UpdateResult{-5}, UpdateResult{-14}, ResultPasswordUnreadable, OwnResult(-20)})
    EXPECT_FALSE(IsPassingFault(r)) << r;
}

TEST(RetrySchedule, each_pause_is_spread_by_a_fifth_either_way) {
  const struct {
    std::uint32_t pause;
    std::uint32_t random;
    std::uint32_t spread;
  } cases[] = {
      {60, 0, 48},         {60, 0x80000000u, 60},   {60, 0xFFFFFFFFu, 71},
      {300, 0, 240},       {300, 0xC0000000u, 330}, {3600, 0x40000000u, 3240},
      {4, 0xFFFFFFFFu, 4},  // too short to spread
  };
  for (const auto &c : cases) EXPECT_EQ(JitteredPause(c.pause, c.random), c.spread) << c.pause << " with " << c.random;

  // Seeded, the pauses after a first fault cover the band, and the pauses at
  // the interval stay within it.
  UseTestClock(kStartTime);
  SeedTestRandom(11);
  std::uint32_t shortest = 0xFFFFFFFFu, longest = 0;
  for (int i = 0; i < 500; ++i) {
    RetrySchedule first;
    NoteFault(&first, 0, 300);
    shortest = std::min(shortest, first.pause);
    longest = std::max(longest, first.pause);
    RetrySchedule capped;
    capped.faults = 20;
    NoteFault(&capped, 0, 300);
    EXPECT_GE(capped.pause, 240u);
    EXPECT_LE(capped.pause, 300u);
  }
  EXPECT_GE(shortest, 48u);
  EXPECT_LE(shortest, 50u);
  EXPECT_GE(longest, 69u);
  EXPECT_LE(longest, 71u);
}

TEST(RetrySchedule, the_same_seed_gives_the_same_pauses) {
  std::vector<std::uint32_t> runs[2];
  for (auto &run : runs) {
    UseTestClock(kStartTime);
    SeedTestRandom(5);
    RetrySchedule s;
    for (int i = 0; i < 12; ++i) {
      NoteFault(&s, s.since + s.pause, 3600);
      run.push_back(s.pause);
    }
  }
  EXPECT_EQ(runs[0], runs[1]);
}

// A service up 10 s of every 30 s, down the rest (the router that refused 9
// tries in a row for 40 minutes). Without the spread every try falls in the
// phase of the first fault, since each pause is a whole number of periods;
// with it the tries move through the period and meet the service up.
TEST(RetrySchedule, tries_against_a_service_down_on_a_period_move_through_its_phases) {
  const auto up = [](std::uint32_t t) { return t % 30 >= 20; };
  const auto tries_until_up = [&](bool spread, std::uint32_t seed, std::set<std::uint32_t> *phases) {
    UseTestClock(kStartTime);
    if (spread) SeedTestRandom(seed);
    RetrySchedule s;
    NoteFault(&s, 0, 300);  // the first fault, the service down
    for (int tries = 1;; ++tries) {
      const std::uint32_t t = s.since + s.pause;
      if (t > 40 * 60) return 0;
      phases->insert(t % 30);
      if (up(t)) return tries;
      NoteFault(&s, t, 300);
    }
  };
  std::set<std::uint32_t> phases;
  EXPECT_EQ(tries_until_up(false, 0, &phases), 0) << "without the spread the service was met up";
  EXPECT_EQ(phases, std::set<std::uint32_t>{0});
  phases.clear();
  for (std::uint32_t seed = 1; seed <= 8; ++seed)
    EXPECT_GT(tries_until_up(true, seed, &phases), 0) << "not met up in 40 minutes with seed " << seed;
  EXPECT_GE(phases.size(), 10u) << "the tries kept to a few phases";
}

// ---- Checks ----------------------------------------------------------------

/// A state after a successful start with Retry on: the NAT source answered,
/// LastUpdate one interval (300 s) back, LastIP another address.
class RetryCheck : public WorkerTest {
 protected:
  void SetUp() override {
    WorkerTest::SetUp();
    ResetUpdateWorkerForTesting();
    PrepareState(IpSourceNat);
    ClientState.Retry = 1;
    CopyText(ClientState.ProxyAddress, kProxySeen);
    CopyText(ClientState.NatAddress, kNatSeen);
    CopyText(ClientState.CurrentAddress, kNatSeen);
    CopyText(ClientState.LastIP, "192.0.2.1");
    ClientState.LastUpdate = static_cast<std::int32_t>(kStartTime - 300);
  }

  /// Moves the test clock on (nobody sleeps on it here).
  void Later(ULONG seconds) { AdvanceTestClock(seconds); }
  int Updates() const { return CountRequests("update.php"); }
};

TEST_F(RetryCheck, a_passing_fault_is_tried_after_one_two_four_minutes_and_keeps_the_last_success) {
  const std::int32_t last_success = ClientState.LastUpdate;
  service_.SetDefault(80, FakeAction::CloseWithoutAnswer());
  service_.SetDefault(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));

  UpdateWorkerWakeUp();
  EXPECT_EQ(Posts(), Retried(ResultNoVisibleAddress, 1));
  EXPECT_EQ(ClientState.LastUpdate, last_success);
  EXPECT_STREQ(ClientState.LastIP, "192.0.2.1");

  // Each pause is waited out minute by minute, and only then asked again.
  int asked = service_.Connections(80);
  for (const int minutes : {1, 2, 4, 5, 5}) {
    for (int m = 1; m < minutes; ++m) {
      Later(60);
      UpdateWorkerWakeUp();
      EXPECT_EQ(service_.Connections(80), asked) << "asked before the pause of " << minutes << " minutes ended";
    }
    Later(60);
    UpdateWorkerWakeUp();
    EXPECT_EQ(service_.Connections(80), ++asked) << "not asked after " << minutes << " minutes";
  }
  const PostList posts = Posts();
  EXPECT_EQ(Last(posts, 2), Retried(ResultNoVisibleAddress, 5)) << "the pause stays at the interval";
  EXPECT_EQ(ClientState.LastUpdate, last_success);
}

TEST_F(RetryCheck, the_working_service_ends_the_retry_and_the_interval_runs_again) {
  service_.Enqueue(80, FakeAction::Reset());
  service_.SetDefault(80, FakeAction::Answer(AddressAnswer(kNatSeen)));
  service_.SetDefault(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));
  UpdateWorkerWakeUp();
  ASSERT_EQ(Posts(), Retried(ResultReadFailed, 1));

  service_.Enqueue(80, FakeAction::Answer(AddressAnswer(kNatSeen)));  // the check's query
  service_.Enqueue(80, FakeAction::Answer(StatusAnswer(StatusSet)));  // the update
  Later(60);
  UpdateWorkerWakeUp();
  EXPECT_EQ(Posts().back(), StatusResult(StatusSet));
  EXPECT_EQ(Updates(), 1);
  EXPECT_EQ(ClientState.LastUpdate, static_cast<std::int32_t>(kStartTime + 60));
  EXPECT_STREQ(ClientState.LastIP, kNatSeen);

  // Waiting again: the next check comes after the whole interval.
  const int asked = service_.Connections(80);
  for (int minute = 1; minute <= 4; ++minute) {
    Later(60);
    UpdateWorkerWakeUp();
  }
  EXPECT_EQ(service_.Connections(80), asked);
  Later(60);
  UpdateWorkerWakeUp();
  EXPECT_EQ(service_.Connections(80), asked + 1);
  EXPECT_EQ(Posts().back(), StatusResult(StatusAlreadySet));
}

TEST_F(RetryCheck, an_update_that_meets_a_passing_fault_is_retried_with_the_address_unregistered) {
  service_.SetDefault(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));
  service_.Enqueue(80, FakeAction::Answer(AddressAnswer(kNatSeen)));
  service_.Enqueue(80, FakeAction::Reset("HTTP/1.0 200 OK\r\n"));  // the update

  UpdateWorkerWakeUp();
  EXPECT_EQ(Posts(), Retried(ResultReadFailed, 1, {HostRefresh}));
  EXPECT_EQ(ClientState.LastUpdate, static_cast<std::int32_t>(kStartTime - 300));
  EXPECT_STREQ(ClientState.LastIP, "192.0.2.1");

  // The retry sends the update again: the address is still not registered.
  service_.Enqueue(80, FakeAction::Answer(AddressAnswer(kNatSeen)));
  service_.Enqueue(80, FakeAction::Answer(StatusAnswer(StatusSet)));
  Later(60);
  UpdateWorkerWakeUp();
  EXPECT_EQ(Updates(), 2);
  EXPECT_EQ(Posts().back(), StatusResult(StatusSet));
}

struct PassingFaultCase {
  const char *label;
  FakeAction action;  // what port 80 does to the check's query
  UpdateResult result;
};

class RetryPassingFault : public RetryCheck, public ::testing::WithParamInterface<PassingFaultCase> {};

// Whatever the network does to the query, the next try comes in a minute and
// a working service then gets the update.
TEST_P(RetryPassingFault, is_tried_again_and_a_working_service_then_takes_the_update) {
  service_.SetDefault(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));
  service_.Enqueue(80, GetParam().action);
  UpdateWorkerWakeUp();
  EXPECT_EQ(Posts(), Retried(GetParam().result, 1));
  EXPECT_EQ(ClientState.LastUpdate, static_cast<std::int32_t>(kStartTime - 300));

  service_.Enqueue(80, FakeAction::Answer(AddressAnswer(kNatSeen)));
  service_.Enqueue(80, FakeAction::Answer(StatusAnswer(StatusSet)));
  Later(60);
  UpdateWorkerWakeUp();
  EXPECT_EQ(Posts().back(), StatusResult(StatusSet));
  EXPECT_STREQ(ClientState.LastIP, kNatSeen);
}

INSTANTIATE_TEST_SUITE_P(Retry, RetryPassingFault,
                         ::testing::Values(PassingFaultCase{"reset", FakeAction::Reset(), ResultReadFailed},
                                           PassingFaultCase{"close_without_answer", FakeAction::CloseWithoutAnswer(),
                                                            ResultNoVisibleAddress},
                                           PassingFaultCase{"silence", FakeAction::Silence(), ResultReadTimedOut}),
                         [](const auto &p) { return std::string(p.param.label); });

TEST_F(RetryCheck, a_retried_result_is_held_with_its_next_try_until_the_page_exists) {
  ClientState.hwndStatusPage = 0;
  service_.SetDefault(80, FakeAction::CloseWithoutAnswer());
  service_.SetDefault(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));
  UpdateWorkerWakeUp();
  Later(60);
  UpdateWorkerWakeUp();
  ASSERT_EQ(ClientState.HeldResultCount, 2);
  EXPECT_EQ(ClientState.HeldResults[1].result, ResultNoVisibleAddress);
  EXPECT_EQ(ClientState.HeldResults[0].retry_minutes, 1);
  EXPECT_EQ(ClientState.HeldResults[1].retry_minutes, 2);
}

struct RefusalCase {
  const char *label;
  int status;
};

class RetryRefusal : public RetryCheck, public ::testing::WithParamInterface<RefusalCase> {};

// The service said no: a wrong setting must not hammer the account.
TEST_P(RetryRefusal, a_status_the_service_answered_stops_background_updating) {
  service_.SetDefault(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));
  service_.Enqueue(80, FakeAction::Answer(AddressAnswer(kNatSeen)));
  service_.Enqueue(80, FakeAction::Answer(StatusAnswer(GetParam().status)));
  service_.SetDefault(80, FakeAction::Answer(AddressAnswer(kNatSeen)));

  UpdateWorkerWakeUp();
  EXPECT_EQ(Posts(), (PostList{HostRefresh, StatusResult(GetParam().status)}));
  EXPECT_EQ(ClientState.LastUpdate, 0);

  const std::size_t requests = service_.Requests().size();
  for (int minute = 1; minute <= 10; ++minute) {
    Later(60);
    UpdateWorkerWakeUp();
  }
  EXPECT_EQ(service_.Requests().size(), requests);
}

INSTANTIATE_TEST_SUITE_P(
    Retry, RetryRefusal,
    ::testing::Values(RefusalCase{"bad_password", StatusBadPassword}, RefusalCase{"no_host", StatusNoHost},
                      RefusalCase{"private_address", StatusPrivateAddress}, RefusalCase{"status_without_message", 5},
                      // The service's numbers of our failures: no passing fault.
                      RefusalCase{"negative_status_no_answer", -1}, RefusalCase{"negative_status_no_connect", -5}),
    [](const auto &p) { return std::string(p.param.label); });

TEST_F(RetryCheck, news_runs_the_retry_at_once_and_news_checks_stay_a_minute_apart) {
  service_.SetDefault(80, FakeAction::CloseWithoutAnswer());
  service_.SetDefault(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));
  UpdateWorkerWakeUp();
  int asked = service_.Connections(80);

  Later(10);
  UpdateWorkerNews();
  EXPECT_EQ(service_.Connections(80), ++asked) << "news did not run the retry at once";

  // More news within the minute waits; the minute's wake-up past it answers it.
  Later(10);
  UpdateWorkerNews();
  EXPECT_EQ(service_.Connections(80), asked);
  Later(40);
  UpdateWorkerWakeUp();
  EXPECT_EQ(service_.Connections(80), asked) << "neither the retry (2 minutes) nor the news spacing is due";
  Later(10);
  UpdateWorkerWakeUp();
  EXPECT_EQ(service_.Connections(80), ++asked) << "the news that waited was not answered";
}

TEST_F(RetryCheck, news_checks_a_waiting_name_and_nothing_when_stopped_or_off) {
  ClientState.LastUpdate = static_cast<std::int32_t>(kStartTime);  // waiting: the interval runs
  CopyText(ClientState.LastIP, kNatSeen);
  service_.SetDefault(FakeAction::Answer(AddressAnswer(kNatSeen)));
  UpdateWorkerWakeUp();
  EXPECT_EQ(service_.Connections(80), 0);
  UpdateWorkerNews();
  EXPECT_EQ(service_.Connections(80), 1);
  EXPECT_EQ(Posts().back(), StatusResult(StatusAlreadySet));

  Later(60);
  for (const bool daemon : {false, true}) {
    ClientState.Daemon = daemon ? 1 : 0;
    ClientState.LastUpdate = daemon ? 0 : static_cast<std::int32_t>(kStartTime);
    UpdateWorkerNews();
    EXPECT_EQ(service_.Connections(80), 1) << (daemon ? "stopped" : "off");
  }
}

// With Retry off the interval alone decides: news runs no check.
TEST_F(RetryCheck, news_runs_no_check_with_retry_off) {
  ClientState.Retry = 0;
  ClientState.LastUpdate = static_cast<std::int32_t>(kStartTime);  // waiting: the interval runs
  CopyText(ClientState.LastIP, kNatSeen);
  service_.SetDefault(FakeAction::Answer(AddressAnswer(kNatSeen)));
  UpdateWorkerNews();
  Later(60);
  UpdateWorkerNews();
  UpdateWorkerWakeUp();
  EXPECT_EQ(service_.Connections(80), 0) << "news ran a check with Retry off";
}

int Shell(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

/// The local source on lan0 (one end of a veth pair), up with address and
/// registered with it; the interval runs. False when lan0 cannot be made.
bool UseLan0(const char *address) {
  Shell("ip link del lan0");
  if (Shell("ip link add lan0 type veth peer name lan1") != 0 ||
      Shell(std::string("ip addr add ") + address + "/24 dev lan0") != 0 || Shell("ip link set lan0 up") != 0)
    return false;
  ClientState.IpSource = IpSourceLocal;
  CopyText(ClientState.Device, "lan0");
  CopyText(ClientState.LocalAddress, address);
  CopyText(ClientState.LastIP, address);
  ClientState.LastUpdate = static_cast<std::int32_t>(kStartTime);
  return true;
}

// For the local source, news of a changed address of Device is answered at
// once, within the minute of an earlier check for news; other news waits.
TEST_F(RetryCheck, a_changed_address_of_the_local_device_is_checked_within_the_news_minute) {
  ASSERT_TRUE(UseLan0("10.55.0.1")) << "cannot create a veth pair";
  service_.SetDefault(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));
  service_.SetDefault(80, FakeAction::Answer(AddressAnswer(kNatSeen)));

  UpdateWorkerNews();  // the first news: a check, the address as registered
  EXPECT_EQ(Posts().back(), StatusResult(StatusAlreadySet));
  const int asked = service_.Connections(80);

  Later(10);
  UpdateWorkerNews();  // no change of lan0's address: waits for the minute
  EXPECT_EQ(service_.Connections(80), asked);

  ASSERT_EQ(Shell("ip addr del 10.55.0.1/24 dev lan0"), 0);
  ASSERT_EQ(Shell("ip addr add 10.55.0.9/24 dev lan0"), 0);
  service_.Enqueue(80, FakeAction::Answer(AddressAnswer(kNatSeen)));
  service_.Enqueue(80, FakeAction::Answer(StatusAnswer(StatusSet)));
  Later(10);
  UpdateWorkerNews();
  EXPECT_EQ(Posts().back(), StatusResult(StatusSet));
  EXPECT_STREQ(ClientState.LastIP, "10.55.0.9");
  const std::vector<FakeRequest> requests = service_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_NE(requests.back().bytes.find("&ip=10.55.0.9 "), std::string::npos) << requests.back().bytes;
  Shell("ip link del lan0");
}

// The local source's address flapping for a minute: the first change is
// registered at once, the rest wait, and the minute's end registers the
// newest address. Never more than one update a minute comes from them.
TEST_F(RetryCheck, a_flapping_address_of_the_local_device_makes_one_update_a_minute) {
  ASSERT_TRUE(UseLan0("10.56.0.1")) << "cannot create a veth pair";
  service_.SetDefault(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));
  service_.SetDefault(80, FakeAction::Answer(std::string("HTTP/1.0 200 OK\r\n\r\nstatus=1\n") + kNatSeen));
  const auto replace = [](int from, int to) {
    return Shell("printf 'address del 10.56.0." + std::to_string(from) + "/24 dev lan0\\naddress add 10.56.0." +
                 std::to_string(to) + "/24 dev lan0\\n' | ip -batch -");
  };

  ASSERT_EQ(replace(1, 2), 0);
  UpdateWorkerNews();
  EXPECT_EQ(Updates(), 1) << "the first change waited";
  EXPECT_STREQ(ClientState.LastIP, "10.56.0.2");

  // Every second for the rest of the minute another address, and news.
  int address = 2;
  for (int second = 1; second < 60; ++second) {
    ASSERT_EQ(replace(address, address + 1), 0);
    ++address;
    Later(1);
    UpdateWorkerNews();
  }
  EXPECT_EQ(Updates(), 1) << "the flapping made more than one update within the minute";

  Later(1);
  UpdateWorkerWakeUp();
  EXPECT_EQ(Updates(), 2);
  EXPECT_STREQ(ClientState.LastIP, ("10.56.0." + std::to_string(address)).c_str()) << "not the newest address";
  Shell("ip link del lan0");
}

// ---- A manual update's passing fault -------------------------------------------

/// A first start with Retry on: background updating waits for a first success
/// (LastUpdate 0), and the address found is the one last registered.
class RetryManual : public RetryCheck {
 protected:
  void SetUp() override {
    RetryCheck::SetUp();
    ClientState.LastUpdate = 0;
    CopyText(ClientState.LastIP, kNatSeen);
  }
  /// What the Status page does after its update met a passing fault.
  int ManualFault() {
    ClientState.SettingsChanged = 1;
    return RetryAfterManualUpdate(true, TestClockNow());
  }
};

TEST_F(RetryManual, is_tried_again_on_the_schedule_and_its_success_starts_background_updating) {
  service_.SetDefault(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));
  service_.SetDefault(80, FakeAction::Answer(AddressAnswer(kNatSeen)));
  service_.Enqueue(80, FakeAction::Answer(AddressAnswer(kNatSeen)));
  service_.Enqueue(80, FakeAction::Answer(StatusAnswer(StatusSet)));
  EXPECT_EQ(ManualFault(), 1);

  Later(59);
  UpdateWorkerWakeUp();
  EXPECT_EQ(service_.Connections(80), 0) << "tried before its minute";
  Later(1);
  UpdateWorkerWakeUp();
  // Sent though the address is the one last registered: the update by hand
  // has not reached the service yet.
  EXPECT_EQ(Updates(), 1);
  EXPECT_EQ(Posts().back(), StatusResult(StatusSet));
  EXPECT_EQ(ClientState.LastUpdate, static_cast<std::int32_t>(kStartTime + 60));

  // Background updating runs: the next check after the interval.
  Later(300);
  UpdateWorkerWakeUp();
  EXPECT_EQ(Posts().back(), StatusResult(StatusAlreadySet));
}

TEST_F(RetryManual, a_second_fault_doubles_the_pause_and_a_refusal_by_hand_ends_the_tries) {
  service_.SetDefault(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));
  service_.SetDefault(80, FakeAction::CloseWithoutAnswer());
  ASSERT_EQ(ManualFault(), 1);
  Later(60);
  UpdateWorkerWakeUp();
  EXPECT_EQ(Posts(), Retried(ResultNoVisibleAddress, 2)) << "the check's fault follows the manual one";
  // Another update by hand, answered with a status: nothing is tried again.
  EXPECT_EQ(RetryAfterManualUpdate(false, TestClockNow()), 0);
  const int asked = service_.Connections(80);
  for (int minute = 1; minute <= 10; ++minute) {
    Later(60);
    UpdateWorkerWakeUp();
  }
  EXPECT_EQ(service_.Connections(80), asked);
}

// ---- Start-up ----------------------------------------------------------------

class RetryStart : public WorkerTest {
 protected:
  void SetUp() override {
    WorkerTest::SetUp();
    ResetUpdateWorkerForTesting();
  }
};

TEST_F(RetryStart, both_queries_failing_switch_no_source) {
  for (const USHORT source : {IpSourceProxy, IpSourceNat, IpSourceLocal}) {
    PrepareState(source);
    ClientState.Retry = 1;
    service_.SetDefault(FakeAction::CloseWithoutAnswer());
    UpdateWorkerStart();
    EXPECT_EQ(ClientState.IpSource, source);
    EXPECT_EQ(ClientState.ProxyFailed, 1);
    EXPECT_EQ(ClientState.NatFailed, 1);
    EXPECT_STREQ(ClientState.CurrentAddress, source == IpSourceLocal ? "127.0.0.1" : NoAddress);
  }
  EXPECT_EQ(Posts(), (PostList{HostRefresh, StatusRefresh, HostRefresh, StatusRefresh, HostRefresh, StatusRefresh}));
}

TEST_F(RetryStart, one_query_failing_falls_back_as_without_retry) {
  PrepareState(IpSourceProxy);
  ClientState.Retry = 1;
  service_.Enqueue(8245, FakeAction::CloseWithoutAnswer());
  service_.Enqueue(80, FakeAction::Answer(AddressAnswer(kNatSeen)));
  UpdateWorkerStart();
  EXPECT_EQ(ClientState.IpSource, IpSourceNat);
  EXPECT_STREQ(ClientState.CurrentAddress, kNatSeen);
}

TEST_F(RetryStart, the_start_up_queries_are_asked_again_until_one_answers_then_the_fallback_applies) {
  PrepareState(IpSourceProxy);
  ClientState.Retry = 1;
  ClientState.Daemon = 0;  // no check of its own: only the start-up queries
  service_.SetDefault(FakeAction::CloseWithoutAnswer());
  UpdateWorkerStart();
  ASSERT_EQ(service_.Requests().size(), 2u);

  // One minute, then two: the queries again, still unanswered.
  for (const int minutes : {1, 2}) {
    for (int m = 1; m < minutes; ++m) {
      AdvanceTestClock(60);
      UpdateWorkerWakeUp();
    }
    const std::size_t before = service_.Requests().size();
    EXPECT_EQ(before, minutes == 1 ? 2u : 4u);
    AdvanceTestClock(60);
    UpdateWorkerWakeUp();
    EXPECT_EQ(service_.Requests().size(), before + 2) << "after " << minutes << " minutes";
    EXPECT_EQ(ClientState.IpSource, IpSourceProxy);
  }

  // Port 80 answers now, port 8245 not: the fallback goes to port 80.
  service_.SetDefault(80, FakeAction::Answer(AddressAnswer(kNatSeen)));
  for (int m = 1; m <= 4; ++m) {
    AdvanceTestClock(60);
    UpdateWorkerWakeUp();
  }
  EXPECT_EQ(ClientState.IpSource, IpSourceNat);
  EXPECT_EQ(ClientState.NatFailed, 0);
  EXPECT_EQ(ClientState.ProxyFailed, 1);
  EXPECT_STREQ(ClientState.CurrentAddress, kNatSeen);
  EXPECT_EQ(Posts().back(), StatusRefresh);

  // Answered: never asked again by the start-up.
  const std::size_t requests = service_.Requests().size();
  for (int m = 1; m <= 20; ++m) {
    AdvanceTestClock(60);
    UpdateWorkerWakeUp();
  }
  EXPECT_EQ(service_.Requests().size(), requests);
}

TEST_F(RetryStart, news_asks_the_start_up_queries_again_at_once) {
  PrepareState(IpSourceProxy);
  ClientState.Retry = 1;
  ClientState.Daemon = 0;
  service_.SetDefault(FakeAction::CloseWithoutAnswer());
  UpdateWorkerStart();
  service_.SetDefault(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));
  AdvanceTestClock(5);
  UpdateWorkerNews();
  EXPECT_EQ(ClientState.ProxyFailed, 0);
  EXPECT_STREQ(ClientState.CurrentAddress, kProxySeen);
}

TEST_F(RetryStart, without_retry_both_queries_failing_fall_back_to_the_interface) {
  PrepareState(IpSourceProxy);
  service_.SetDefault(FakeAction::CloseWithoutAnswer());
  UpdateWorkerStart();
  EXPECT_EQ(ClientState.IpSource, IpSourceLocal);
  const std::size_t requests = service_.Requests().size();
  for (int m = 1; m <= 10; ++m) {
    AdvanceTestClock(60);
    UpdateWorkerWakeUp();
  }
  EXPECT_EQ(service_.Requests().size(), requests);
}

}  // namespace
