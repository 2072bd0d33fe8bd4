// SPDX-License-Identifier: GPL-2.0-or-later
// A bounded soak of the real worker thread on the test clock: two thousand
// background checks with the address changing now and then, the service
// failing now and then (a close without an answer, a bad status), manual
// updates made from this thread as the Status page makes them, some of them
// while a check runs, and the settings saved along the way.
//
// It checks that no lock is held across a network call (the network layer
// aborts) or across a post (WinPostMsg is wrapped at link time), that every
// check posts the one result it should, that resident memory and open
// descriptors stay flat after a warm-up, and that the profile read back at
// the end holds every setting as it was saved.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/thread.h"
#include "platform/net/net.h"
#include "platform/pm/pm_win.h"
#include "platform/profile/profile.h"
#include "protocol/transaction_lock.h"
#include "protocol/update_request.h"
#include "state/client_state.h"
#include "state/settings.h"
#include "tests/support/fake_service.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"
#include "tests/update/soak_support.h"
#include "update/update_worker.h"

// Every WinPostMsg of the program's libraries comes here first (the link
// wraps the symbol): a post made while the posting thread holds a lock
// aborts the test.
extern "C" BOOL __real__Z10WinPostMsgjjll(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
extern "C" BOOL __wrap__Z10WinPostMsgjjll(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (StateLockHeld() || TransactionLockHeld()) {
    std::fprintf(stderr, "soak: WinPostMsg called while holding %s\n",
                 StateLockHeld() ? "StateLock" : "TransactionLock");
    std::abort();
  }
  return __real__Z10WinPostMsgjjll(hwnd, msg, mp1, mp2);
}

namespace {

constexpr int kChecks = 2000;
// Thread stacks and allocator arenas settle within the first few hundred
// checks; from then on resident memory stays within a few pages.
constexpr int kWarmUpChecks = 600;
constexpr int kChecksPerService = 50;  // the fake service keeps every request: a fresh one now and then
constexpr long kResidentMarginKb = 256;
constexpr int kGuardMs = 10000;
constexpr ULONG kStart = 1'800'000'000;

// What the service does during one iteration.
enum class Behaviour { kGood, kSilent, kBadStatus };

// One answer serves both requests: the address query takes its last line, the
// update the first "status=", which stands in a header.
FakeAction AnswerFor(Behaviour behaviour, const std::string &address) {
  if (behaviour == Behaviour::kSilent) return FakeAction::CloseWithoutAnswer();
  const int status = behaviour == Behaviour::kBadStatus ? StatusBadPassword : StatusSet;
  return FakeAction::Answer("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nX-Result: status=" +
                            std::to_string(status) + "\r\n\r\n" + address);
}

// What the two recording pages received.
struct Received {
  int host_refreshes = 0;
  int status_refreshes = 0;
  int results = 0;
  LONG last_result = 0;
};
Received received;
HWND host_page = 0;

MRESULT RecorderProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_USER) {
    if (hwnd == host_page) {
      ++received.host_refreshes;
    } else if (LONGFROMMP(mp1) == 1) {
      ++received.results;
      received.last_result = LONGFROMMP(mp2);
    } else {
      ++received.status_refreshes;
    }
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Every setting field, as text, for comparing the record with a reload. As
// saved, Group is kept only in group mode: off, the key is deleted, and the
// text stays in the record alone.
std::string Settings(bool as_saved) {
  StateLockGuard hold;
  const ClientStateRecord &s = ClientState;
  const auto n = [](long value) { return std::to_string(value); };
  return std::string("Login=") + s.Login + " Password=" + s.Password + " Hostname=" + s.Hostname +
         " Domain=" + s.Domain + " Group=" + (as_saved && s.GroupMode != 1 ? "" : s.Group) +
         " GroupMode=" + n(s.GroupMode) + " Device=" + s.Device + " IpSource=" + n(s.IpSource) +
         " Daemon=" + n(s.Daemon) + " Interval=" + n(s.IntervalIndex) + " LastIP=" + s.LastIP +
         " LastUpdate=" + n(s.LastUpdate) + " X=" + n(s.X) + " Y=" + n(s.Y) + " CX=" + n(s.CX) + " CY=" + n(s.CY);
}

class UpdateSoak : public ::testing::Test {
 protected:
  void SetUp() override {
    // In memory where the machine has it: the soak writes its files often.
    const char *shm = "/dev/shm";
    temp_ = std::make_unique<TempFolder>("kivro-soak", access(shm, W_OK) == 0 ? shm : "");
    folder_ = temp_->path();
    old_folder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);  // the error file lands here
    env_.emplace_back(std::make_unique<ScopedEnv>("KIVRO_PROFILE", (folder_ + "/config/user.ini").c_str()));
    env_.emplace_back(std::make_unique<ScopedEnv>("KIVRO_SECRETS", "file"));
    env_.emplace_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", (folder_ + "/data").c_str()));
    env_.emplace_back(std::make_unique<ScopedEnv>("KIVRO_NET_TIMEOUT", "5"));
    LoadServiceHost();
    PrfResetForTesting();
    ResetSettingsForTesting();
    net::SetBlockingCheck(StateLockHeld);
    UseTestClock(kStart);

    ClientState.hab = WinInitialize(0);
    ASSERT_NE(ClientState.hab, 0u);
    ASSERT_NE(WinCreateMsgQueue(ClientState.hab, 0), 0u);
    ASSERT_TRUE(WinRegisterClass(ClientState.hab, "SoakRecorder", RecorderProc, 0, 0));
    host_page = WinCreateWindow(HWND_OBJECT, "SoakRecorder", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
    status_page_ = WinCreateWindow(HWND_OBJECT, "SoakRecorder", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 2, nullptr, nullptr);
    ASSERT_NE(host_page, 0u);
    ASSERT_NE(status_page_, 0u);
  }

  void TearDown() override {
    LeaveTestClock();
    service_.reset();
    std::filesystem::current_path(old_folder_);
    env_.clear();
    temp_.reset();
  }

  /// Moves the worker off the test clock before the process ends, its
  /// last check at a good service.
  void LeaveTestClock() {
    if (service_ == nullptr) return;
    Serve(Behaviour::kGood);
    EXPECT_TRUE(MoveWorkerToSystemClock(
        status_page_, received.results, [this] { Dispatch(); }, kGuardMs))
        << "the worker did not leave the test clock";
  }

  /// A fresh fake service that plays behaviour on both ports.
  void NewService(Behaviour behaviour) {
    service_.reset();
    service_ = std::make_unique<FakeService>();
    ASSERT_TRUE(service_->Start()) << service_->Error();
    Serve(behaviour);
  }

  void Serve(Behaviour behaviour) {
    for (int port : {kNatPort, kProxyPort}) service_->SetDefault(port, AnswerFor(behaviour, address_));
  }

  void Dispatch() {
    QMSG qmsg{};
    while (WinPeekMsg(ClientState.hab, &qmsg, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(ClientState.hab, &qmsg);
  }

  /// The Status page's Update button: send, take the result in, save.
  void ManualUpdate() {
    char name[kNameSize];
    int port;
    {
      StateLockGuard hold;
      if (std::strcmp(ClientState.CurrentAddress, NoAddress) == 0) return;
      FormName(name);
      port = ClientState.IpSource == IpSourceProxy ? kProxyPort : kNatPort;
    }
    const UpdateResult result = SendUpdate(name, port);
    TakeInManualResult(result);
    ++manual_updates_;
  }

  /// What the User and Host pages do now and then: change settings, save.
  void EditSettings(int i) {
    {
      StateLockGuard hold;
      ClientStateRecord &s = ClientState;
      std::snprintf(s.Login, sizeof s.Login, "user%d", i);
      if (i % 100 == 0) std::snprintf(s.Password, sizeof s.Password, "pass word & %d", i);
      if (i % 50 == 0) {
        s.GroupMode = s.GroupMode ? 0 : 1;
        s.IpSource = s.IpSource == IpSourceNat ? IpSourceProxy : IpSourceNat;
      }
      s.IntervalIndex = (i / 10) % kIntervalCount;
      s.X = i;
      s.Y = -i;
      s.CX = 540 + i % 7;
      s.CY = 520 + i % 11;
      s.SettingsChanged = 1;
    }
    SaveSettings();
  }

  std::unique_ptr<FakeService> service_;
  std::unique_ptr<TempFolder> temp_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  std::string folder_;
  std::filesystem::path old_folder_;
  HWND status_page_ = 0;
  std::string address_ = "203.0.113.1";
  int manual_updates_ = 0;
  int resident_sampled_at_ = -1;
};

TEST_F(UpdateSoak, two_thousand_checks_keep_memory_flat_locks_free_and_settings_whole) {
  {
    ClientStateRecord &s = ClientState;
    CopyText(s.Login, "alice");
    CopyText(s.Password, "s3cret");
    CopyText(s.Hostname, "home");
    CopyText(s.Domain, "example.test");
    CopyText(s.Group, "friends");
    CopyText(s.Device, "lo");
    s.IpSource = IpSourceNat;
    s.Daemon = 1;
    s.IntervalIndex = 0;
    s.X = 100, s.Y = 50, s.CX = 540, s.CY = 520;
    for (char *address : {s.ProxyAddress, s.NatAddress, s.LocalAddress, s.CurrentAddress})
      CopyText(address, kAddressSize, NoAddress);
    s.hwndHostPage = host_page;
    s.hwndStatusPage = status_page_;
  }
  SaveSettings();
  NewService(Behaviour::kGood);

  TID tid = 0;
  ASSERT_EQ(DosCreateThread(&tid, UpdateWorker, 0, 0, 25000), NO_ERROR);
  ASSERT_TRUE(WaitForSleepers(1, kGuardMs)) << "the worker never went to sleep";
  Dispatch();
  ASSERT_EQ(received.results, 0) << "no check before an update succeeded";

  std::vector<long> resident;  // one sample per fresh service after the warm-up
  resident.reserve(kChecks / kChecksPerService);
  int descriptors = -1;
  // The measurements take memory of their own the first time.
  ResidentKb();
  OpenDescriptors();
  int checks = 0;
  int unexpected = 0;
  int wake_ups = 0;
  for (int i = 1; checks < kChecks; ++i) {
    wake_ups = i;
    ASSERT_LT(i, 3 * kChecks) << "background updating no longer runs";
    if (checks > 0 && checks % kChecksPerService == 0 && checks != resident_sampled_at_) {
      NewService(Behaviour::kGood);
      resident_sampled_at_ = checks;
      if (checks >= kWarmUpChecks) {
        // Descriptors first: listing them takes memory of its own.
        if (descriptors < 0) descriptors = OpenDescriptors();
        EXPECT_EQ(OpenDescriptors(), descriptors) << "after " << checks << " checks";
        resident.push_back(ResidentKb());
      }
    }

    const Behaviour behaviour = i % 13 == 5   ? Behaviour::kSilent
                                : i % 17 == 9 ? Behaviour::kBadStatus
                                              : Behaviour::kGood;
    if (i % 7 == 0 || behaviour == Behaviour::kBadStatus) {
      address_ = "203.0.113." + std::to_string(1 + i % 250);
    }
    if (i % 10 == 0) EditSettings(i);

    // Stopped by a failure: a manual update starts background updating again.
    bool stopped;
    {
      StateLockGuard hold;
      stopped = ClientState.LastUpdate == 0;
    }
    if (stopped) {
      Serve(Behaviour::kGood);
      ManualUpdate();
    }

    Serve(behaviour);
    bool send;
    bool group;
    std::uint32_t interval;
    {
      StateLockGuard hold;
      send = ClientState.SettingsChanged != 0 || address_ != ClientState.LastIP;
      group = ClientState.GroupMode != 0;
      interval = IntervalSeconds(ClientState.IntervalIndex);
    }
    UpdateResult expected = send ? (behaviour == Behaviour::kBadStatus ? StatusBadPassword : StatusSet)
                                 : (group ? StatusGroupAlreadySet : StatusAlreadySet);
    if (behaviour == Behaviour::kSilent) expected = ResultNoVisibleAddress;

    const int results_before = received.results;
    AdvanceTestClock(interval);
    // Every few checks the Update button is pressed while the check runs.
    const bool alongside = behaviour == Behaviour::kGood && i % 3 == 0;
    if (alongside) ManualUpdate();
    ASSERT_TRUE(WaitForSleepers(1, kGuardMs)) << "the worker did not come back to sleep in iteration " << i;
    Dispatch();

    ASSERT_LE(received.results, results_before + 1) << "one check posts one result";
    if (received.results == results_before) continue;
    ++checks;
    if (alongside) {
      if (!IsUpdateSuccess(received.last_result)) ++unexpected;
    } else if (received.last_result != expected) {
      ++unexpected;
      ADD_FAILURE() << "iteration " << i << ": result " << received.last_result << ", expected " << expected;
    }
  }
  std::printf("soak: %d checks in %d wake-ups, %d manual updates, resident %ld to %ld kB\n", checks, wake_ups,
              manual_updates_, resident.empty() ? 0 : resident.front(),
              resident.empty() ? 0 : *std::max_element(resident.begin(), resident.end()));
  EXPECT_EQ(unexpected, 0);
  EXPECT_GT(manual_updates_, 0);

  if (!kSanitized) {
    ASSERT_GE(resident.size(), 2u);
    long highest = resident.front();
    for (long kb : resident) highest = std::max(highest, kb);
    EXPECT_LE(highest - resident.front(), kResidentMarginKb)
        << "resident memory grew from " << resident.front() << " kB to " << highest << " kB";
  }

  // The last save, with the worker asleep, and a start's read of it.
  SaveSettings();
  const std::string saved = Settings(true);
  const std::string profile = ProfilePath();
  struct stat st {};
  ASSERT_EQ(stat(profile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  PrfResetForTesting();
  ResetSettingsForTesting();
  ULONG plain = 0;
  EXPECT_FALSE(PrfQueryProfileSize(HINI_USERPROFILE, AppName, "Password", &plain)) << "a plain password in the profile";
  {
    StateLockGuard hold;
    const ClientStateRecord copy = ClientState;
    ClientState = ClientStateRecord{};
    ClientState.hab = copy.hab;
  }
  LoadSettings();
  EXPECT_EQ(Settings(false), saved);
  EXPECT_NE(saved.find("Login=user"), std::string::npos) << "the edits of the run were saved";
}

}  // namespace
