// The real worker thread, its loop unchanged, against the fake service and
// the test clock. Each case runs in a process of its own, since the worker
// thread lives until the process ends.
#include "update/update_worker.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/clock.h"
#include "platform/base/thread.h"
#include "state/client_state.h"
#include "tests/update/worker_fixture.h"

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
};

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
  service_.SetDefault(80, FakeAction::CloseWithoutAnswer());      // every check after

  StartWorker();  // pulled back by one interval: the first pass checks and fails
  EXPECT_EQ(Posts(), (PostList{HostRefresh, StatusRefresh, StatusResult(ResultNoVisibleAddress)}));
  EXPECT_EQ(LastUpdate(), 0);

  const std::size_t requests = service_.Requests().size();
  for (int minute = 1; minute <= 10; ++minute) OneMinute();
  EXPECT_EQ(service_.Requests().size(), requests);
}

}  // namespace
