// SPDX-License-Identifier: GPL-2.0-or-later
// Closing always wins: SIGTERM, SIGINT and SIGHUP end the real program at once,
// settings saved, whatever is queued or running; SIGUSR1s that come while an
// update is asked for make that one update; signals during a slow start are
// taken, not fatal. The service never answers where it matters, and the
// deadline is far beyond every guard, so a close that waited for it fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/e2e/e2e_fixture.h"

namespace {

// Far longer than any guard below: a transaction that is not cut short
// outlasts the test.
constexpr int kLongTimeoutSeconds = 600;
// The end includes the save, whose syncs can stall for seconds on a busy disk.
constexpr Ms kCloseGuard = kSaveGuard;

const char kIpAnswer[] = R"(answer HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n127.0.0.1)";

// Port 8245 answers the address query at start; updates to it are never answered.
std::string SilentUpdates() {
  return std::string("8245 ") + kIpAnswer + "\ndefault 80 " + kIpAnswer + "\ndefault 8245 silence\n";
}

// A first start with the source port 8245: nothing is sent until the manual update.
std::vector<std::string> ManualProfile() {
  return {"Login=demo",      std::string("Password=") + kDemoPassword,
          "Hostname=demo",   "Domain=kivro.test",
          "Device=lo",       "Proxy=Y",
          "Nat=Y",           "Daemon=N",
          "LastIP=10.9.8.7", "LastUpdate=0"};
}

class ClosingTest : public ::testing::Test {
 protected:
  std::map<std::string, std::string> Saved() const { return ReadIniGroup(box_.profile(), "kivro"); }
  /// Sends SIGUSR1 until the service has seen count update requests.
  bool UpdateUnderWay(int count) {
    return client_.ManualUpdate([&] { return fake_.UpdateRequests() >= count; });
  }
  /// Waits (guarded) for the end; -1 when it did not come.
  int ExitCode(Ms guard = kCloseGuard) {
    int code = -1;
    return client_.process().WaitExit(guard, &code) ? code : -1;
  }

  Sandbox box_;
  FakeServiceProcess fake_{box_};
  Client client_{box_};
};

struct CloseSignalCase {
  const char *name;
  int signal_number;
};

class CloseSignalTest : public ClosingTest, public ::testing::WithParamInterface<CloseSignalCase> {};

TEST_P(CloseSignalTest, cuts_a_manual_update_short_and_saves_the_settings) {
  WriteFile(box_.profile(), ProfileText(ManualProfile()));
  ASSERT_TRUE(fake_.Start(SilentUpdates())) << ReadFile(box_.service() + "/fake.err");
  ASSERT_TRUE(client_.Start("/HIDE", {}, kLongTimeoutSeconds));
  ASSERT_TRUE(UpdateUnderWay(1)) << client_.Stderr();

  client_.process().Signal(GetParam().signal_number);
  EXPECT_EQ(ExitCode(), 0) << "no orderly end while the update hung:\n" << client_.Stderr();
  // A transaction cut short is no result: no line, nothing recorded.
  EXPECT_EQ(client_.Stderr().find("talking to localhost"), std::string::npos) << client_.Stderr();
  const auto saved = Saved();
  EXPECT_EQ(saved.count("Password"), 0u) << "the settings were not saved";
  EXPECT_EQ(saved.at("LastIP"), "10.9.8.7");
  EXPECT_EQ(fake_.UpdateRequests(), 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, CloseSignalTest,
                         ::testing::Values(CloseSignalCase{"sigterm", SIGTERM}, CloseSignalCase{"sigint", SIGINT},
                                           CloseSignalCase{"sighup", SIGHUP}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

TEST_F(ClosingTest, updates_queued_before_the_close_are_not_made) {
  WriteFile(box_.profile(), ProfileText(ManualProfile()));
  ASSERT_TRUE(fake_.Start(SilentUpdates())) << ReadFile(box_.service() + "/fake.err");
  ASSERT_TRUE(client_.Start("/HIDE", {}, kLongTimeoutSeconds));
  ASSERT_TRUE(UpdateUnderWay(1)) << client_.Stderr();

  for (int i = 0; i < 20; ++i) client_.process().Signal(SIGUSR1);
  client_.process().Signal(SIGTERM);
  EXPECT_EQ(ExitCode(), 0) << client_.Stderr();
  EXPECT_EQ(fake_.UpdateRequests(), 1) << "an update asked for before the close was made after it";
  EXPECT_EQ(Saved().count("Password"), 0u) << "the settings were not saved";
}

TEST_F(ClosingTest, signals_that_come_while_an_update_is_asked_for_make_that_one_update) {
  // Updates time out after two seconds: the one asked for during the first
  // runs after it.
  WriteFile(box_.profile(), ProfileText(ManualProfile()));
  ASSERT_TRUE(fake_.Start(SilentUpdates())) << ReadFile(box_.service() + "/fake.err");
  ASSERT_TRUE(client_.Start("/HIDE", {}, 2));
  ASSERT_TRUE(UpdateUnderWay(1)) << client_.Stderr();

  for (int i = 0; i < 50; ++i) client_.process().Signal(SIGUSR1);
  const std::string timed_out = "Read timed out talking to localhost.";
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::string err = client_.Stderr();
        const std::size_t first = err.find(timed_out);
        return first != std::string::npos && err.find(timed_out, first + 1) != std::string::npos;
      },
      Ms(20000)))
      << client_.Stderr();
  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();
  // The first update and the one the burst asked for. A signal still on its
  // way to the program as the second began may ask for one more, never more.
  EXPECT_GE(fake_.UpdateRequests(), 2);
  EXPECT_LE(fake_.UpdateRequests(), 3);
}

TEST_F(ClosingTest, cuts_a_background_update_short_without_stopping_background_updating) {
  // A success stored with another address: the first check sends an update.
  WriteFile(box_.profile(), ProfileText({"Login=demo", std::string("Password=") + kDemoPassword, "Hostname=demo",
                                         "Domain=kivro.test", "Device=lo", "Proxy=Y", "Nat=Y", "Daemon=Y", "Interval=0",
                                         "LastUpdate=1", "LastIP=10.9.8.7"}));
  ASSERT_TRUE(fake_.Start(std::string("8245 ") + kIpAnswer + "\n8245 " + kIpAnswer + "\ndefault 80 " + kIpAnswer +
                          "\ndefault 8245 silence\n"))
      << ReadFile(box_.service() + "/fake.err");
  ASSERT_TRUE(client_.Start("/HIDE", {}, kLongTimeoutSeconds));
  ASSERT_TRUE(WaitUntil([&] { return fake_.UpdateRequests() == 1; }, Ms(10000))) << client_.Stderr();

  EXPECT_EQ(client_.Stop(SIGTERM, kCloseGuard), 0) << client_.Stderr();
  EXPECT_EQ(client_.Stderr().find("talking to localhost"), std::string::npos) << client_.Stderr();
  const auto saved = Saved();
  EXPECT_NE(saved.at("LastUpdate"), "0") << "a check cut short stopped background updating";
  EXPECT_EQ(saved.at("LastIP"), "10.9.8.7");
  EXPECT_EQ(saved.at("Proxy"), "Y");
}

TEST_F(ClosingTest, cuts_the_start_queries_short_without_switching_the_source) {
  // Neither port answers the address query at start.
  WriteFile(box_.profile(), ProfileText(ManualProfile()));
  ASSERT_TRUE(fake_.Start("default * silence\n")) << ReadFile(box_.service() + "/fake.err");
  ASSERT_TRUE(client_.Start("/HIDE", {}, kLongTimeoutSeconds));
  ASSERT_TRUE(WaitUntil([&] { return !fake_.Requests().empty(); }, Ms(10000))) << client_.Stderr();

  EXPECT_EQ(client_.Stop(SIGTERM, kCloseGuard), 0) << client_.Stderr();
  const auto saved = Saved();
  EXPECT_EQ(saved.count("Password"), 0u) << "the settings were not saved";
  EXPECT_EQ(saved.at("Proxy"), "Y") << "queries cut short switched the source";
  EXPECT_EQ(saved.at("Nat"), "Y");
  EXPECT_EQ(fake_.Requests().size(), 1u) << "the close let another query begin";
}

// ---- Signals during a slow start --------------------------------------------

// A write lease on the profile: the program's open of it waits in the kernel
// until the lease is given up, so the test knows the start is held there.
class ProfileLease {
 public:
  explicit ProfileLease(const std::string &path) {
    sigemptyset(&break_signal_);
    sigaddset(&break_signal_, SIGIO);
    pthread_sigmask(SIG_BLOCK, &break_signal_, nullptr);
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The break is told to this thread alone, which keeps the signal blocked.
    const f_owner_ex owner{F_OWNER_TID, static_cast<pid_t>(syscall(SYS_gettid))};
    if (fd_ < 0 || fcntl(fd_, F_SETOWN_EX, &owner) != 0 || fcntl(fd_, F_SETLEASE, F_WRLCK) != 0)
      error_ = std::strerror(errno);
  }
  ~ProfileLease() {
    Release();
    // A break told after the wait gave up is taken here, not by default.
    const timespec none{0, 0};
    while (sigtimedwait(&break_signal_, nullptr, &none) == SIGIO) {
    }
    pthread_sigmask(SIG_UNBLOCK, &break_signal_, nullptr);
  }
  ProfileLease(const ProfileLease &) = delete;
  ProfileLease &operator=(const ProfileLease &) = delete;

  /// Empty when the lease is held, else why not.
  const std::string &error() const { return error_; }
  /// True once another process has begun to open the file (and waits).
  bool WaitForOpener(Ms guard) {
    timespec wait{guard.count() / 1000, (guard.count() % 1000) * 1000000};
    return sigtimedwait(&break_signal_, nullptr, &wait) == SIGIO;
  }
  void Release() {
    if (fd_ < 0) return;
    fcntl(fd_, F_SETLEASE, F_UNLCK);
    close(fd_);
    fd_ = -1;
  }

 private:
  sigset_t break_signal_;
  int fd_ = -1;
  std::string error_;
};

struct SlowStartCase {
  const char *name;
  std::vector<int> signals;
};

class SlowStartTest : public ClosingTest, public ::testing::WithParamInterface<SlowStartCase> {};

TEST_P(SlowStartTest, signals_during_the_profile_load_are_taken_and_the_close_wins) {
  WriteFile(box_.profile(), ProfileText(ManualProfile()));
  ASSERT_TRUE(fake_.Start(std::string("default * ") + kIpAnswer + "\n")) << ReadFile(box_.service() + "/fake.err");
  ProfileLease lease(box_.profile());
  ASSERT_EQ(lease.error(), "") << "no lease on the profile";
  ASSERT_TRUE(client_.Launch("/HIDE", {}, kLongTimeoutSeconds));
  ASSERT_TRUE(lease.WaitForOpener(Ms(10000))) << "the program never opened its profile:\n" << client_.Stderr();

  for (const int signal_number : GetParam().signals) client_.process().Signal(signal_number);
  lease.Release();
  EXPECT_EQ(ExitCode(), 0) << "a signal during the load was not taken as a request:\n" << client_.Stderr();
  EXPECT_EQ(Saved().count("Password"), 0u) << "the settings were not saved";
  // The start's address queries may begin before the signal thread has taken
  // the close; an update never does.
  EXPECT_EQ(fake_.UpdateRequests(), 0) << "an update was made after the close";
}

INSTANTIATE_TEST_SUITE_P(Signals, SlowStartTest,
                         ::testing::Values(SlowStartCase{"sigterm", {SIGTERM}},
                                           SlowStartCase{"sigusr1_then_sigterm", {SIGUSR1, SIGTERM}},
                                           SlowStartCase{"sighup", {SIGHUP}}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

}  // namespace
