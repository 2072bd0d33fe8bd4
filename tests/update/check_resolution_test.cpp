// SPDX-License-Identifier: GPL-2.0-or-later
// A check resolves the service's host once, for its queries and its update,
// and the next check or a manual update resolves it anew: a change of the
// hosts file never sends an update to the old address.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "protocol/update_request.h"
#include "state/client_state.h"
#include "tests/support/hosts_file.h"
#include "tests/support/test_clock.h"
#include "tests/update/worker_fixture.h"
#include "update/update_worker.h"

namespace {

constexpr const char *kNatSeen = "203.0.113.7";

/// Moves the service's name to its new address once the first request of a
/// check has reached the old one.
struct MoveOnFirstRequest {
  TestHostsFile *hosts;
  std::atomic<bool> moved{false};
};

void MoveService(const FakeRequest &, void *context) {
  auto *move = static_cast<MoveOnFirstRequest *>(context);
  if (!move->moved.exchange(true)) move->hosts->Set("127.0.0.6 svc.kivro.test\n");
}

FakeService::Options ServiceAt(const char *address) {
  FakeService::Options options;
  options.address = address;
  return options;
}

TEST_F(WorkerTest, one_check_resolves_the_service_once_and_what_follows_resolves_anew) {
  if (!TestHostsFile::Available()) GTEST_SKIP() << "the hosts file is the test's own only in its namespace";
  TestHostsFile hosts;
  hosts.Set("127.0.0.5 svc.kivro.test\n");
  setenv("KIVRO_SERVICE_HOST", "svc.kivro.test", 1);
  LoadServiceHost();

  FakeService old_service(ServiceAt("127.0.0.5"));
  FakeService new_service(ServiceAt("127.0.0.6"));
  MoveOnFirstRequest move{&hosts};
  old_service.SetRecordHook(MoveService, &move);
  for (FakeService *service : {&old_service, &new_service}) {
    ASSERT_TRUE(service->Start()) << service->Error();
    service->SetDefault(8245, FakeAction::Answer(AddressAnswer(kNatSeen)));
    service->SetDefault(80, FakeAction::Answer(StatusAnswer(StatusSet)));
  }
  old_service.Enqueue(80, FakeAction::Answer(AddressAnswer(kNatSeen)));
  PrepareState(IpSourceNat);
  CopyText(ClientState.CurrentAddress, kNatSeen);
  CopyText(ClientState.LastIP, "192.0.2.1");
  ClientState.LastUpdate = static_cast<std::int32_t>(kStartTime - 300);

  // The hosts file changes once the check's first query has gone out: its
  // other query and its update still go where that query went.
  UpdateWorkerWakeUp();
  EXPECT_TRUE(move.moved);
  EXPECT_EQ(old_service.Requests().size(), 3u);
  EXPECT_TRUE(new_service.Requests().empty());
  EXPECT_EQ(Posts().back(), StatusResult(StatusSet));

  // Two seconds later a manual update goes to the new address.
  AdvanceTestClock(2);
  EXPECT_EQ(SendUpdate("home.example.test", 80), StatusSet);
  ASSERT_EQ(new_service.Requests().size(), 1u);
  EXPECT_NE(new_service.Requests()[0].bytes.find("update.php"), std::string::npos);

  // And so does the next check, queries and update alike.
  new_service.Enqueue(80, FakeAction::Answer(AddressAnswer("203.0.113.8")));
  AdvanceTestClock(300);
  UpdateWorkerWakeUp();
  EXPECT_EQ(old_service.Requests().size(), 3u);
  EXPECT_EQ(new_service.Requests().size(), 4u);
  EXPECT_EQ(Posts().back(), StatusResult(StatusSet));

  unsetenv("KIVRO_SERVICE_HOST");
  LoadServiceHost();
}

}  // namespace
