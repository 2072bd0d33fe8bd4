// SPDX-License-Identifier: GPL-2.0-or-later
// The worker with a provider in the state: the dyndns2 update through the
// protocol in use, the provider's trouble tried again no sooner than 30
// minutes on the test clock, and a nochg told apart by when it came. The
// fake service plays the provider over plain http (Tls=N), so its requests
// can be read byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "platform/pm/pm_win.h"
#include "protocol/protocol_in_use.h"
#include "protocol/provider_result.h"
#include "resources/program_resources.h"
#include "state/client_state.h"
#include "tests/support/test_clock.h"
#include "tests/update/worker_fixture.h"
#include "update/log_result.h"
#include "update/update_worker.h"

namespace {

std::string Dyndns2Answer(const std::string &body) { return "HTTP/1.0 200 OK\r\n\r\n" + body; }

class ProviderWorker : public WorkerTest {
 protected:
  void SetUp() override {
    WorkerTest::SetUp();
    ResetUpdateWorkerForTesting();
    ResetProtocolInUseForTesting();
    PrepareState(IpSourceLocal);
    CopyText(ClientState.Provider, "custom");
    CopyText(ClientState.ProviderServer, "127.0.0.1:80");
    ClientState.ProviderTls = 0;
    ClientState.Retry = 1;
    CopyText(ClientState.LastIP, "192.0.2.1");
    ClientState.LastUpdate = static_cast<std::int32_t>(kStartTime - 300);
  }
  void TearDown() override {
    ResetProtocolInUseForTesting();
    WorkerTest::TearDown();
  }
  int Updates() const { return CountRequests("/nic/update"); }
  bool LatestNochgNeedless() {
    ProviderReport report;
    CopyProviderReport(&report);
    return report.needless;
  }
};

TEST_F(ProviderWorker, sends_the_names_with_basic_auth_and_records_a_good_address) {
  service_.SetDefault(80, FakeAction::Answer(Dyndns2Answer("good 127.0.0.1\n")));
  UpdateWorkerWakeUp();
  EXPECT_EQ(Posts().back(), StatusResult(ResultProviderGood));
  ASSERT_EQ(Updates(), 1);
  const std::string request = service_.Requests().back().bytes;
  EXPECT_NE(request.find("GET /nic/update?hostname=home.example.test&myip=127.0.0.1 HTTP/1.1\r\n"), std::string::npos)
      << request;
  EXPECT_NE(request.find("Authorization: Basic YWxpY2U6czNjcmV0\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("User-Agent: Ovinta kivro/1.0.0\r\n"), std::string::npos) << request;
  EXPECT_EQ(request.find("s3cret"), std::string::npos) << request;
  EXPECT_STREQ(ClientState.LastIP, "127.0.0.1");
  EXPECT_EQ(ClientState.LastUpdate, static_cast<std::int32_t>(kStartTime));
}

struct TroubleCase {
  const char *label;
  const char *answer;  // the whole HTTP answer
  Dyndns2Code code;
};

class ProviderTrouble : public ProviderWorker, public ::testing::WithParamInterface<TroubleCase> {};

TEST_P(ProviderTrouble, is_tried_again_no_sooner_than_thirty_minutes) {
  service_.SetDefault(80, FakeAction::Answer(GetParam().answer));
  UpdateWorkerWakeUp();
  const auto posts = Posts();
  ASSERT_GE(posts.size(), 2u);
  EXPECT_EQ(posts[posts.size() - 2],
            (WorkerPost{WorkerPost::kStatus, kStatusRetriedResult, ResultOfCode(GetParam().code)}));
  EXPECT_EQ(posts.back(), (WorkerPost{WorkerPost::kStatus, kStatusNextTry, 30}));
  for (int minute = 1; minute < 30; ++minute) {
    AdvanceTestClock(60);
    UpdateWorkerWakeUp();
    ASSERT_EQ(Updates(), 1) << "sent again after " << minute << " minutes";
  }
  AdvanceTestClock(60);
  UpdateWorkerWakeUp();
  EXPECT_EQ(Updates(), 2) << "not tried again after 30 minutes";
  EXPECT_STREQ(ClientState.LastIP, "192.0.2.1") << "no address recorded for the provider's trouble";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ProviderTrouble,
    ::testing::Values(TroubleCase{"dnserr", "HTTP/1.0 200 OK\r\n\r\ndnserr\n", Dyndns2Code::kDnsErr},
                      TroubleCase{"server_trouble", "HTTP/1.0 200 OK\r\n\r\n911\n", Dyndns2Code::kServerTrouble},
                      TroubleCase{"http_503", "HTTP/1.0 503 Busy\r\n\r\n", Dyndns2Code::kHttpServerError},
                      TroubleCase{"http_429", "HTTP/1.0 429 Slow down\r\n\r\n", Dyndns2Code::kHttpThrottled}),
    [](const auto &test) { return std::string(test.param.label); });

// Two names, one set and one met by the provider's trouble: the try again
// carries the other name alone, so the one set gets no needless update.
TEST_F(ProviderWorker, a_try_again_leaves_out_the_names_already_set) {
  CopyText(ClientState.Group, "a.example.test,b.example.test");
  ClientState.GroupMode = 1;
  service_.Enqueue(80, FakeAction::Answer(Dyndns2Answer("good 127.0.0.1\ndnserr\n")));
  service_.Enqueue(80, FakeAction::Answer(Dyndns2Answer("good 127.0.0.1\n")));
  UpdateWorkerWakeUp();
  ASSERT_EQ(Updates(), 1);
  EXPECT_EQ(CountRequests("hostname=a.example.test,b.example.test&"), 1);
  AdvanceTestClock(30 * 60);
  UpdateWorkerWakeUp();
  ASSERT_EQ(Updates(), 2);
  EXPECT_EQ(CountRequests("hostname=b.example.test&"), 1) << service_.Requests().back().bytes;
  EXPECT_EQ(Posts().back(), StatusResult(ResultProviderGood));
  EXPECT_STREQ(ClientState.LastIP, "127.0.0.1");

  // By hand, every name goes.
  char name[kNameSize];
  FormName(name);
  service_.Enqueue(80, FakeAction::Answer(Dyndns2Answer("nochg 127.0.0.1\nnochg 127.0.0.1\n")));
  EXPECT_EQ(SendUpdateInUse(name, kNatPort, true), ResultProviderNochg);
  EXPECT_EQ(CountRequests("hostname=a.example.test,b.example.test&"), 2);
}

TEST_F(ProviderWorker, a_final_answer_stops_background_updating_with_retry_on) {
  service_.SetDefault(80, FakeAction::Answer("HTTP/1.0 401 Unauthorized\r\n\r\n"));
  UpdateWorkerWakeUp();
  EXPECT_EQ(Posts().back(), StatusResult(ResultOfCode(Dyndns2Code::kHttpDenied)));
  EXPECT_EQ(ClientState.LastUpdate, 0);
  AdvanceTestClock(3600);
  UpdateWorkerWakeUp();
  EXPECT_EQ(Updates(), 1) << "sent again after a final answer";
}

TEST_F(ProviderWorker, a_nochg_is_needless_only_after_the_first_update_of_a_run_and_not_by_hand) {
  service_.SetDefault(80, FakeAction::Answer(Dyndns2Answer("nochg 127.0.0.1\n")));
  UpdateWorkerWakeUp();
  EXPECT_EQ(Posts().back(), StatusResult(ResultProviderNochg));
  EXPECT_FALSE(LatestNochgNeedless()) << "the first update of a run";

  // The address changed and back: the worker sends, the provider had it.
  CopyText(ClientState.LastIP, "192.0.2.1");
  AdvanceTestClock(300);
  UpdateWorkerWakeUp();
  EXPECT_EQ(Updates(), 2);
  EXPECT_TRUE(LatestNochgNeedless());
  // Its line is the warning of an update sent for nothing, and still a success.
  WinSetProgramResources(ProgramResources());
  const HWND logbook =
      WinCreateWindow(HWND_OBJECT, WC_MLE, "", MLS_READONLY, 0, 0, 100, 100, 0, HWND_TOP, 295, nullptr, nullptr);
  ASSERT_NE(logbook, 0u);
  EXPECT_EQ(LogResult(logbook, ResultProviderNochg, "", 0), 0);
  EXPECT_NE(std::string(LatestLogText()).find("home.example.test was already set to 127.0.0.1: an update was sent"),
            std::string::npos)
      << LatestLogText();
  WinDestroyWindow(logbook);

  char name[kNameSize];
  FormName(name);
  EXPECT_EQ(SendUpdateInUse(name, kNatPort, true), ResultProviderNochg);
  EXPECT_FALSE(LatestNochgNeedless()) << "by the user's hand";

  // The same address again: nothing is sent without the user.
  AdvanceTestClock(300);
  UpdateWorkerWakeUp();
  EXPECT_EQ(Updates(), 3);
}

// IPv6 on, and Device (lo) with no address that can carry the AAAA record
// (::1 is loopback): with IPv6=Y the A record goes on alone and the IPv6
// fault is tried again on the retry schedule without ever stopping
// background updating; with IPv6=only it is the check's passing fault.
struct Ipv6FaultCase {
  const char *label;
  std::int32_t mode;
  const char *last_ip;  // LastIP: 127.0.0.1 needs no IPv4 update
  std::int32_t retry;
  int updates;        // requests of the first check
  WorkerPost result;  // the first check's result post
  bool next_try;      // followed by the next try's minutes
};

class ProviderIpv6Fault : public ProviderWorker, public ::testing::WithParamInterface<Ipv6FaultCase> {};

TEST_P(ProviderIpv6Fault, leaves_the_a_record_to_go_on_and_is_tried_again) {
  const Ipv6FaultCase &c = GetParam();
  ClientState.Ipv6Mode = c.mode;
  ClientState.Retry = c.retry;
  CopyText(ClientState.LastIP, c.last_ip);
  const std::int32_t stored_update = ClientState.LastUpdate;
  service_.SetDefault(80, FakeAction::Answer(Dyndns2Answer("good 127.0.0.1\n")));
  UpdateWorkerWakeUp();
  ASSERT_EQ(Updates(), c.updates);
  if (c.updates == 1) {
    EXPECT_EQ(CountRequests("?hostname=home.example.test&myip=127.0.0.1 HTTP"), 1) << service_.Requests().back().bytes;
  }
  const auto posts = Posts();
  ASSERT_GE(posts.size(), c.next_try ? 2u : 1u);
  EXPECT_EQ(posts[posts.size() - (c.next_try ? 2 : 1)], c.result);
  if (c.next_try) {
    EXPECT_EQ(posts.back().mp1, kStatusNextTry);
  }
  EXPECT_NE(ClientState.LastUpdate, 0) << "background updating goes on";
  if (c.updates == 0) {
    EXPECT_EQ(ClientState.LastUpdate, stored_update);
  }
  EXPECT_STREQ(ClientState.LastIP6, "");
  EXPECT_STREQ(ClientState.CurrentAddress6, "");
  ProviderReport report;
  CopyProviderReport(&report);
  EXPECT_EQ(report.ipv6.result, ResultNoIpv6Address);
  EXPECT_STREQ(report.ipv6.where, "lo");
  EXPECT_GE(report.ipv6.local.count, 1) << "::1 is read and refused";

  // The retry's check: the IPv4 address is set, the IPv6 one still missing.
  if (c.retry == 0) return;
  AdvanceTestClock(5 * 60);
  UpdateWorkerWakeUp();
  EXPECT_EQ(Updates(), c.updates) << "nothing new to send";
  EXPECT_EQ(Posts()[Posts().size() - 2], (WorkerPost{WorkerPost::kStatus, kStatusRetriedResult, ResultNoIpv6Address}));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ProviderIpv6Fault,
    ::testing::Values(Ipv6FaultCase{"both_ipv4_changed", kIpv6Both, "192.0.2.1", 1, 1,
                                    WorkerPost{WorkerPost::kStatus, kStatusRetriedResult, ResultProviderGood}, true},
                      // Posted in the retried form without a next try: the A
                      // record is right and background updating goes on, so
                      // the page must not say that it stops.
                      Ipv6FaultCase{"both_ipv4_same_retry_off", kIpv6Both, "127.0.0.1", 0, 0,
                                    WorkerPost{WorkerPost::kStatus, kStatusRetriedResult, ResultNoIpv6Address}, false},
                      Ipv6FaultCase{"only", kIpv6Only, "192.0.2.1", 1, 0,
                                    WorkerPost{WorkerPost::kStatus, kStatusRetriedResult, ResultNoIpv6Address}, true}),
    [](const auto &test) { return std::string(test.param.label); });

}  // namespace
