// SPDX-License-Identifier: GPL-2.0-or-later
// The worker's start-up and its checks, one step at a time, against the fake
// service: the same procedures the worker thread runs between its pauses.
#include "update/update_worker.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "state/client_state.h"
#include "tests/support/test_clock.h"
#include "tests/update/worker_fixture.h"

namespace {

// The two sources report different addresses, so an expectation on an address also shows which
// source it came from.
constexpr const char *kProxySeen = "198.51.100.8";
constexpr const char *kNatSeen = "203.0.113.7";

using PostList = std::vector<WorkerPost>;

// ---- Start-up ------------------------------------------------------------

struct FallbackCase {
  // Becomes the last part of the test's name through the generator at the instantiation, so it
  // must be unique in the suite and hold only letters, digits and underscores.
  const char *label;
  USHORT selected;
  bool proxy_answers;
  bool nat_answers;
  // The source selected after the start: it equals selected unless that source gave no answer and
  // a fallback took its place.
  USHORT expected;
  const char *expected_address;
};

class WorkerStartFallback : public WorkerTest, public ::testing::WithParamInterface<FallbackCase> {};

// Sets what each source answers, runs the start once, then compares the selection, the per-source
// results, the request order and the posts. Both ports get an action whatever is selected, because
// the start asks both sources even when the local one is chosen.
TEST_P(WorkerStartFallback, falls_back_to_a_source_that_answered) {
  const FallbackCase &c = GetParam();
  PrepareState(c.selected);
  service_.Enqueue(8245,
                   c.proxy_answers ? FakeAction::Answer(AddressAnswer(kProxySeen)) : FakeAction::CloseWithoutAnswer());
  service_.Enqueue(80, c.nat_answers ? FakeAction::Answer(AddressAnswer(kNatSeen)) : FakeAction::CloseWithoutAnswer());

  UpdateWorkerStart();

  EXPECT_EQ(ClientState.IpSource, c.expected);
  // The failure flags and the two addresses follow each source's own answer, not the selection.
  // With NAT selected and only the proxy silent, ProxyFailed is still 1 and ProxyAddress is
  // NoAddress, though nothing falls back.
  EXPECT_EQ(ClientState.ProxyFailed, c.proxy_answers ? 0 : 1);
  EXPECT_EQ(ClientState.NatFailed, c.nat_answers ? 0 : 1);
  EXPECT_STREQ(ClientState.ProxyAddress, c.proxy_answers ? kProxySeen : NoAddress);
  EXPECT_STREQ(ClientState.NatAddress, c.nat_answers ? kNatSeen : NoAddress);
  EXPECT_STREQ(ClientState.CurrentAddress, c.expected_address);
  // The queries run in their order: port 8245 first, then port 80.
  const std::vector<FakeRequest> requests = service_.Requests();
  // An assertion that ends the test, since the indexing below would run past the end of a shorter
  // list.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].port, 8245);
  EXPECT_EQ(requests[1].port, 80);
  // The whole list is compared: the start refreshes both pages and posts no result, even when both
  // sources failed.
  EXPECT_EQ(Posts(), (PostList{HostRefresh, StatusRefresh}));
}

INSTANTIATE_TEST_SUITE_P(
    UpdateWorker, WorkerStartFallback,
    ::testing::Values(
        FallbackCase{"proxy_answers", IpSourceProxy, true, true, IpSourceProxy, kProxySeen},
        FallbackCase{"proxy_down_goes_to_nat", IpSourceProxy, false, true, IpSourceNat, kNatSeen},
        FallbackCase{"proxy_and_nat_down_go_local", IpSourceProxy, false, false, IpSourceLocal, "127.0.0.1"},
        FallbackCase{"nat_down_goes_to_proxy", IpSourceNat, true, false, IpSourceProxy, kProxySeen},
        FallbackCase{"nat_and_proxy_down_go_local", IpSourceNat, false, false, IpSourceLocal, "127.0.0.1"},
        FallbackCase{"nat_answers_with_proxy_down", IpSourceNat, false, true, IpSourceNat, kNatSeen},
        FallbackCase{"local_is_never_replaced", IpSourceLocal, false, false, IpSourceLocal, "127.0.0.1"}),
    [](const auto &p) { return std::string(p.param.label); });

// A name updated in an earlier run is checked right after the start, a
// minute after that run's success as much as a day after; LastUpdate keeps
// the stored time meanwhile, so a close before the check saves it unchanged.
TEST_F(WorkerTest, start_checks_a_stored_update_at_once_and_keeps_its_time) {
  // One age lies below the 3600 s interval and one above it. At 60 s the interval alone would not
  // make a check due, so that round shows that the first check does not wait for it.
  for (const ULONG ago : {60u, 86400u}) {
    SCOPED_TRACE(ago);
    ResetUpdateWorkerForTesting();
    PrepareState(IpSourceNat);
    ClientState.IntervalIndex = 4;  // 60 minutes
    const auto stored = static_cast<std::int32_t>(kStartTime - ago);
    ClientState.LastUpdate = stored;
    // The stored address equals the one the service reports, so the check ends without an update
    // request and port 80 sees just one more connection.
    CopyText(ClientState.LastIP, kNatSeen);
    service_.SetDefault(FakeAction::Answer(AddressAnswer(kNatSeen)));
    UpdateWorkerStart();
    EXPECT_EQ(ClientState.LastUpdate, stored);

    // Counted after the start, whose own address query has already connected to port 80.
    const int asked = service_.Connections(80);
    UpdateWorkerWakeUp();
    EXPECT_EQ(service_.Connections(80), asked + 1) << "the first check did not come at once";
    // The check moves LastUpdate to the present. The test clock stands still, so at the second
    // wake-up 0 of 3600 s have passed and nothing is asked.
    EXPECT_EQ(ClientState.LastUpdate, static_cast<std::int32_t>(kStartTime));
    // Then the interval runs from that check.
    UpdateWorkerWakeUp();
    EXPECT_EQ(service_.Connections(80), asked + 1);
  }
}

// With Retry on the first check meets an outage: LastUpdate stays the stored
// success, start after start, instead of losing an interval at each.
TEST_F(WorkerTest, starts_in_an_outage_keep_the_stored_update) {
  PrepareState(IpSourceNat);
  // Retry is what keeps LastUpdate here: in a_failed_selected_source_stops_and_is_reported, which
  // does not turn it on, a query that gets no answer sets LastUpdate to 0 and so ends background
  // updating.
  ClientState.Retry = 1;
  const auto stored = static_cast<std::int32_t>(kStartTime - 3600);
  ClientState.LastUpdate = stored;
  service_.SetDefault(FakeAction::CloseWithoutAnswer());  // the network is down
  // The state is prepared once, outside the loop, so each start works on what the failed check
  // before it left behind.
  for (int start = 1; start <= 4; ++start) {
    SCOPED_TRACE(start);
    const int asked = service_.Connections(80);
    UpdateWorkerStart();
    UpdateWorkerWakeUp();
    EXPECT_EQ(service_.Connections(80), asked + 2) << "the start-up query and the first check";
    EXPECT_EQ(ClientState.LastUpdate, stored);
  }
}

// A manual success before the first check: the interval runs from it.
TEST_F(WorkerTest, a_success_before_the_first_check_lets_the_interval_run) {
  PrepareState(IpSourceNat);
  // A stored time only 60 s old would still bring a check at the first wake-up, as the test of
  // stored updates shows. The assignment after the start is what makes the difference here.
  ClientState.LastUpdate = static_cast<std::int32_t>(kStartTime - 60);
  service_.SetDefault(FakeAction::Answer(AddressAnswer(kNatSeen)));
  UpdateWorkerStart();
  ClientState.LastUpdate = static_cast<std::int32_t>(kStartTime);  // as the Update button sets it
  const int asked = service_.Connections(80);
  UpdateWorkerWakeUp();
  EXPECT_EQ(service_.Connections(80), asked);
}

// A LastUpdate of 0 means that no background checks run, so the start must not fill in a time of
// its own when there has been no successful update.
TEST_F(WorkerTest, start_leaves_no_stored_update_at_zero) {
  PrepareState(IpSourceNat);
  service_.SetDefault(FakeAction::Answer(AddressAnswer(kNatSeen)));
  UpdateWorkerStart();
  EXPECT_EQ(ClientState.LastUpdate, 0);
}

TEST_F(WorkerTest, a_page_that_does_not_exist_yet_gets_no_post) {
  PrepareState(IpSourceNat);
  // Only the Host page's window is absent; the Status page still gets its refresh, so one missing
  // page does not hold back the post to the other.
  ClientState.hwndHostPage = 0;
  service_.SetDefault(FakeAction::Answer(AddressAnswer(kNatSeen)));
  UpdateWorkerStart();
  EXPECT_EQ(Posts(), (PostList{StatusRefresh}));
}

// ---- Checks --------------------------------------------------------------

/// A state after a successful start: the NAT source answered kNatSeen,
/// LastUpdate one interval (300 s) back.
class WorkerCheck : public WorkerTest {
 protected:
  void PrepareCheck(USHORT source) {
    PrepareState(source);
    CopyText(ClientState.ProxyAddress, kProxySeen);
    CopyText(ClientState.NatAddress, kNatSeen);
    CopyText(ClientState.CurrentAddress, source == IpSourceProxy ? kProxySeen : kNatSeen);
    // A check changes this value: to the present on success, to 0 on a failure that stops
    // updating. A test that needs a second check must set it back first.
    ClientState.LastUpdate = static_cast<std::int32_t>(kStartTime - 300);
  }
};

TEST_F(WorkerCheck, unchanged_address_is_reported_set_without_an_update) {
  for (const bool group : {false, true}) {
    PrepareCheck(IpSourceNat);
    ClientState.GroupMode = group ? 1 : 0;
    CopyText(ClientState.Group, "farm");
    CopyText(ClientState.LastIP, kNatSeen);
    service_.SetDefault(FakeAction::Answer(AddressAnswer(kNatSeen)));
    const int updates_before = CountRequests("update.php");
    Posts();
    // The round's own posts are counted from this index, so the test does not depend on the list
    // being empty when a round begins.
    const std::size_t posts_before = Posts().size();

    UpdateWorkerWakeUp();

    EXPECT_EQ(CountRequests("update.php"), updates_before) << "group " << group;
    const PostList posts = Posts();
    ASSERT_EQ(posts.size(), posts_before + 2);
    EXPECT_EQ(posts[posts_before], HostRefresh);
    EXPECT_EQ(posts[posts_before + 1], StatusResult(group ? StatusGroupAlreadySet : StatusAlreadySet));
    // An unchanged address counts as a success: the next interval runs from this check although no
    // update was sent.
    EXPECT_EQ(ClientState.LastUpdate, static_cast<std::int32_t>(kStartTime));
  }
}

TEST_F(WorkerCheck, an_edited_login_sends_although_the_address_is_unchanged) {
  PrepareCheck(IpSourceNat);
  CopyText(ClientState.LastIP, kNatSeen);
  // With LastIP equal to the reported address, this flag is the only reason left to send an
  // update.
  ClientState.SettingsChanged = 1;
  // Port 80 is used twice in one check, and its queued answers go out in order: first the address
  // for the query, then the status for the update. Swapped, the query would receive the status
  // text.
  service_.Enqueue(80, FakeAction::Answer(AddressAnswer(kNatSeen)));
  service_.Enqueue(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));
  service_.Enqueue(80, FakeAction::Answer(StatusAnswer(StatusSet)));

  UpdateWorkerWakeUp();

  ASSERT_EQ(CountRequests("update.php"), 1);
  EXPECT_EQ(Posts(), (PostList{HostRefresh, StatusResult(StatusSet)}));
  // The successful update clears the flag; left set, it would make the next check send again for
  // the same address.
  EXPECT_EQ(ClientState.SettingsChanged, 0);
  EXPECT_STREQ(ClientState.LastIP, kNatSeen);
}

TEST_F(WorkerCheck, queries_run_port_80_then_8245_and_update_uses_the_source_port) {
  struct Case {
    USHORT source;
    int update_port;
  };
  // The three rounds send three different addresses, so the LastIP left by one round cannot make
  // the next one skip its update. The local source has no port of its own and updates through port
  // 80.
  for (const Case c : {Case{IpSourceNat, 80}, Case{IpSourceProxy, 8245}, Case{IpSourceLocal, 80}}) {
    PrepareCheck(c.source);
    const std::size_t before = service_.Requests().size();
    service_.Enqueue(80, FakeAction::Answer(AddressAnswer(kNatSeen)));
    service_.Enqueue(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));
    service_.Enqueue(c.update_port, FakeAction::Answer(StatusAnswer(StatusSet)));

    UpdateWorkerWakeUp();

    const std::vector<FakeRequest> all = service_.Requests();
    ASSERT_EQ(all.size(), before + 3) << "source " << c.source;
    // Requests() still holds the earlier rounds' requests, so this points at the first of the
    // current round's three. The pointer is good only as long as the copy in all lives.
    const FakeRequest *requests = all.data() + before;
    EXPECT_EQ(requests[0].port, 80);
    EXPECT_EQ(requests[1].port, 8245);
    EXPECT_EQ(requests[2].port, c.update_port);
    EXPECT_NE(requests[2].bytes.find("/update.php?"), std::string::npos);
    const std::string expected_address = c.source == IpSourceProxy ? kProxySeen
                                         : c.source == IpSourceNat ? kNatSeen
                                                                   : "127.0.0.1";
    EXPECT_NE(requests[2].bytes.find("&ip=" + expected_address + " HTTP/1.0"), std::string::npos);
    EXPECT_STREQ(ClientState.LastIP, expected_address.c_str());
  }
}

struct FailedUpdateCase {
  const char *label;
  // The number the service sends back for the update request; the worker passes it on unchanged in
  // its posted result.
  int status;
};

class WorkerFailedUpdate : public WorkerCheck, public ::testing::WithParamInterface<FailedUpdateCase> {};

TEST_P(WorkerFailedUpdate, stops_background_updating_and_keeps_the_last_address) {
  PrepareCheck(IpSourceNat);
  // Differs from what the NAT source reports, so the check goes on to send the update that is then
  // refused.
  CopyText(ClientState.LastIP, "192.0.2.1");
  service_.Enqueue(80, FakeAction::Answer(AddressAnswer(kNatSeen)));
  service_.Enqueue(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));
  service_.Enqueue(80, FakeAction::Answer(StatusAnswer(GetParam().status)));

  UpdateWorkerWakeUp();

  EXPECT_EQ(Posts(), (PostList{HostRefresh, StatusResult(GetParam().status)}));
  // Zero stops background updating: later wake-ups do nothing until something sets a time again,
  // as a manual success does.
  EXPECT_EQ(ClientState.LastUpdate, 0);
  // LastIP moves only with an update that succeeded. Storing the refused address here would make a
  // later check report it as already set.
  EXPECT_STREQ(ClientState.LastIP, "192.0.2.1");
  EXPECT_EQ(ClientState.SettingsChanged, 0);
}

INSTANTIATE_TEST_SUITE_P(UpdateWorker, WorkerFailedUpdate,
                         ::testing::Values(FailedUpdateCase{"private_address", StatusPrivateAddress},
                                           FailedUpdateCase{"status_without_message", 5},
                                           FailedUpdateCase{"bad_password", StatusBadPassword}),
                         [](const auto &p) { return std::string(p.param.label); });

// The password store could not be read at start: the check that would
// update sends nothing, reports why and stops background updating.
TEST_F(WorkerCheck, an_unread_password_sends_nothing_and_stops) {
  PrepareCheck(IpSourceNat);
  CopyText(ClientState.LastIP, "192.0.2.1");
  ClientState.PasswordUnreadable = 1;
  ClientState.Password[0] = '\0';
  // Defaults instead of queued answers: an update sent by mistake would be answered too, and the
  // count below would show it.
  service_.SetDefault(80, FakeAction::Answer(AddressAnswer(kNatSeen)));
  service_.SetDefault(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));

  UpdateWorkerWakeUp();

  EXPECT_EQ(CountRequests("update.php"), 0);
  // The address queries still run and refresh the Host page; the unread password matters only at
  // the point of sending.
  EXPECT_EQ(Posts(), (PostList{HostRefresh, StatusResult(ResultPasswordUnreadable)}));
  EXPECT_EQ(ClientState.LastUpdate, 0);
  EXPECT_STREQ(ClientState.LastIP, "192.0.2.1");
}

TEST_F(WorkerCheck, a_failed_selected_source_stops_and_is_reported) {
  PrepareCheck(IpSourceNat);
  service_.Enqueue(80, FakeAction::CloseWithoutAnswer());
  service_.Enqueue(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));

  UpdateWorkerWakeUp();

  // No host refresh comes before the result: the check ends at the failed source, ahead of the
  // step that refreshes the Host page.
  EXPECT_EQ(Posts(), (PostList{StatusResult(ResultNoVisibleAddress)}));
  EXPECT_EQ(ClientState.LastUpdate, 0);
  EXPECT_STREQ(ClientState.NatAddress, NoAddress);
  // No update is sent and CurrentAddress is not recopied.
  EXPECT_EQ(CountRequests("update.php"), 0);
  EXPECT_STREQ(ClientState.CurrentAddress, kNatSeen);
  // The port-8245 query still ran after the failed one.
  EXPECT_EQ(service_.Connections(8245), 1);
}

// The Status page logs the worker's results on another thread, so a result
// carries the error number that its failing call left on the worker's thread.
TEST_F(WorkerCheck, failures_carry_the_error_number_of_their_failing_call) {
  struct Case {
    const char *label;
    // A plain function pointer, so the lambdas in the table must not capture anything; the service
    // comes in as the argument.
    void (*serve)(FakeService &service);
    UpdateResult result;
    int error_number;
  };
  // The cases fail at different points: no connection at all, a reset during the address query,
  // and a reset during the update after both queries succeeded. The last two give the same result
  // and number, so the number must be kept from either call.
  const Case cases[] = {
      {"refused_query", [](FakeService &service) { service.Stop(); }, ResultConnectFailed, ECONNREFUSED},
      {"query_reset_mid_answer",
       [](FakeService &service) {
         service.Enqueue(80, FakeAction::Reset("HTTP/1.0 200 OK\r\n"));
         service.Enqueue(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));
       },
       ResultReadFailed, ECONNRESET},
      {"update_reset_mid_answer",
       [](FakeService &service) {
         service.Enqueue(80, FakeAction::Answer(AddressAnswer(kNatSeen)));
         service.Enqueue(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));
         service.Enqueue(80, FakeAction::Reset("HTTP/1.0 200 OK\r\n"));
       },
       ResultReadFailed, ECONNRESET},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // The round before left the service stopped, so each round has to start it again.
    ASSERT_TRUE(service_.Start()) << service_.Error();
    PrepareCheck(IpSourceNat);
    // Needed by the last case: with an unchanged address the check would stop before the update
    // whose reset it is meant to meet.
    CopyText(ClientState.LastIP, "192.0.2.1");
    c.serve(service_);
    const std::size_t before = CarriedErrors().size();

    UpdateWorkerWakeUp();
    // Set after the check and before the posts are collected, to a value that no case expects. A
    // number read from errno on delivery would come out as EAGAIN and fail the comparison.
    errno = EAGAIN;  // what the thread that logs may have left

    const PostList posts = Posts();
    ASSERT_FALSE(posts.empty());
    // Only the last post is compared, because a failed update has a host refresh before its result
    // while a failed query of the selected source has none.
    EXPECT_EQ(posts.back(), StatusResult(c.result));
    const std::vector<int> carried = CarriedErrors();
    ASSERT_EQ(carried.size(), before + 1);
    EXPECT_EQ(carried.back(), c.error_number);
    service_.Stop();
  }
}

TEST_F(WorkerCheck, a_status_the_service_answered_carries_no_error_number) {
  PrepareCheck(IpSourceNat);
  service_.Enqueue(80, FakeAction::Answer(AddressAnswer(kNatSeen)));
  service_.Enqueue(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));
  service_.Enqueue(80, FakeAction::Answer(StatusAnswer(StatusBadPassword)));
  UpdateWorkerWakeUp();
  EXPECT_EQ(Posts(), (PostList{HostRefresh, StatusResult(StatusBadPassword)}));
  // The result is a failure, but it arrived in a complete answer: no system call failed, so the
  // number is 0 and not some leftover errno.
  EXPECT_EQ(CarriedErrors(), std::vector<int>{0});
}

TEST_F(WorkerCheck, a_failed_source_that_is_not_selected_changes_nothing) {
  PrepareCheck(IpSourceNat);
  CopyText(ClientState.LastIP, kNatSeen);
  service_.Enqueue(80, FakeAction::Answer(AddressAnswer(kNatSeen)));
  service_.Enqueue(8245, FakeAction::CloseWithoutAnswer());

  UpdateWorkerWakeUp();

  EXPECT_EQ(Posts(), (PostList{HostRefresh, StatusResult(StatusAlreadySet)}));
  EXPECT_STREQ(ClientState.ProxyAddress, NoAddress);
  // A failed query during a check clears the address but does not set the flag, unlike one at the
  // start. The proxy therefore stays among the sources that later checks ask.
  EXPECT_EQ(ClientState.ProxyFailed, 0);
  EXPECT_EQ(ClientState.LastUpdate, static_cast<std::int32_t>(kStartTime));
}

TEST_F(WorkerCheck, a_source_failed_at_start_is_not_asked_until_selected) {
  PrepareCheck(IpSourceNat);
  CopyText(ClientState.LastIP, kNatSeen);
  // Together with the cleared address, this is the state that a start leaves when the proxy did
  // not answer.
  ClientState.ProxyFailed = 1;
  CopyText(ClientState.ProxyAddress, NoAddress);
  service_.SetDefault(80, FakeAction::Answer(AddressAnswer(kNatSeen)));
  service_.SetDefault(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));

  UpdateWorkerWakeUp();
  // The service would have answered on this port, so a count of zero means that the worker did not
  // ask.
  EXPECT_EQ(service_.Connections(8245), 0);
  EXPECT_STREQ(ClientState.ProxyAddress, NoAddress);

  // Selected, it is asked again (the flag itself only the Host page clears).
  ClientState.IpSource = IpSourceProxy;
  // The first check moved LastUpdate to the present; without this step the second wake-up would
  // find no interval passed and do nothing.
  ClientState.LastUpdate = static_cast<std::int32_t>(kStartTime - 300);
  // Matches the proxy's answer, so no update follows. An update for the proxy source also goes to
  // port 8245 and would make the count below 2.
  CopyText(ClientState.LastIP, kProxySeen);
  UpdateWorkerWakeUp();
  EXPECT_EQ(service_.Connections(8245), 1);
  EXPECT_STREQ(ClientState.ProxyAddress, kProxySeen);
  EXPECT_EQ(ClientState.ProxyFailed, 1);
}

TEST_F(WorkerCheck, results_reached_before_the_status_page_exists_are_held_for_it) {
  PrepareCheck(IpSourceNat);
  ClientState.hwndStatusPage = 0;
  service_.SetDefault(80, FakeAction::CloseWithoutAnswer());
  service_.SetDefault(8245, FakeAction::Answer(AddressAnswer(kProxySeen)));

  // More failed checks than are kept: the latest ones stay, oldest first.
  for (int i = 0; i < kHeldResultCount + 2; ++i) {
    // Each failed check sets LastUpdate to 0, so without this line only the first wake-up of the
    // loop would check.
    ClientState.LastUpdate = static_cast<std::int32_t>(kStartTime - 300);
    UpdateWorkerWakeUp();
  }

  EXPECT_TRUE(Posts().empty());
  ASSERT_EQ(ClientState.HeldResultCount, kHeldResultCount);
  for (int i = 0; i < kHeldResultCount; ++i) EXPECT_EQ(ClientState.HeldResults[i].result, ResultNoVisibleAddress);

  // Once the page exists, results go to it again.
  ClientState.HeldResultCount = 0;
  ClientState.hwndStatusPage = status_page_;
  ClientState.LastUpdate = static_cast<std::int32_t>(kStartTime - 300);
  UpdateWorkerWakeUp();
  EXPECT_EQ(Posts(), (PostList{StatusResult(ResultNoVisibleAddress)}));
  // A result that could be posted is not held as well; otherwise it would reach the page a second
  // time.
  EXPECT_EQ(ClientState.HeldResultCount, 0);
}

struct IdleCase {
  const char *label;
  std::int32_t daemon;
  // Added to kStartTime, so negative values lie in the past and positive ones in the future.
  // Because 0 is taken for "none", a last update at exactly kStartTime cannot be given.
  std::int64_t last_update;  // relative to kStartTime, or 0 for none
  bool clock_fails;
  bool checks;
};

class WorkerWhenToCheck : public WorkerCheck, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(WorkerWhenToCheck, checks_only_when_on_and_the_interval_has_passed) {
  const IdleCase &c = GetParam();
  PrepareCheck(IpSourceNat);
  CopyText(ClientState.LastIP, kNatSeen);
  // Against 3600 s, an age of 3600 is due and 3599 is not. An offset of +100 puts the last update
  // in the future; it is due at once, since waiting would hold updates back until the clock had
  // caught up.
  ClientState.IntervalIndex = 4;  // 3600 s
  ClientState.Daemon = c.daemon;
  // The zero is passed through as it stands; added to kStartTime it would turn into a valid time.
  ClientState.LastUpdate = c.last_update == 0 ? 0 : static_cast<std::int32_t>(kStartTime + c.last_update);
  SetTestClockFails(c.clock_fails);
  service_.SetDefault(FakeAction::Answer(AddressAnswer(kNatSeen)));

  UpdateWorkerWakeUp();
  // The failure covers only the wake-up, so nothing that runs afterwards meets an unreadable
  // clock.
  SetTestClockFails(false);

  EXPECT_EQ(service_.Connections(80) > 0, c.checks);
  // A wake-up that is not due must be silent as well as offline: no refresh and no result reaches
  // the pages.
  EXPECT_EQ(Posts().empty(), !c.checks);
}

INSTANTIATE_TEST_SUITE_P(UpdateWorker, WorkerWhenToCheck,
                         ::testing::Values(IdleCase{"exactly_the_interval_checks", 1, -3600, false, true},
                                           IdleCase{"a_second_short_does_not", 1, -3599, false, false},
                                           IdleCase{"clock_set_back_checks", 1, +100, false, true},
                                           IdleCase{"daemon_off_does_nothing", 0, -3600, false, false},
                                           IdleCase{"no_last_update_does_nothing", 1, 0, false, false},
                                           IdleCase{"unreadable_clock_does_nothing", 1, -3600, true, false}),
                         [](const auto &p) { return std::string(p.param.label); });

}  // namespace
