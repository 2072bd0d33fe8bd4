// SPDX-License-Identifier: GPL-2.0-or-later
// Unattended: the real program, headless, in a private network namespace.
// A start while the network is down switches no source and retries; the
// kernel's news of an address runs the retry at once, and for the local
// source carries the new address; systemd's notification socket hears
// READY=1, the status and the watchdog; the journal reads each line's
// priority.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/support/notify_receiver.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kIpAnswer[] = R"(answer HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n127.0.0.1)";
const char kSetAnswer[] = R"(answer HTTP/1.0 200 OK\r\n\r\nstatus=1\n)";
const std::string kSetLine = std::string(kDemoName) + " set to 127.0.0.1.";
constexpr Ms kGuard{10000};
// The news must be answered within 2 s; the burst's settling is a quarter of it.
constexpr auto kNewsLimit = std::chrono::seconds(2);

int Shell(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

/// A stored success on port 8245 with another address: the first check sends.
std::vector<std::string> StoredSuccess(const std::vector<std::string> &extra = {}) {
  std::vector<std::string> lines = {"Login=demo",     std::string("Password=") + kDemoPassword,
                                    "Hostname=demo",  "Domain=kivro.test",
                                    "Device=lo",      "Proxy=Y",
                                    "Nat=Y",          "Daemon=Y",
                                    "Interval=0",     "LastUpdate=1",
                                    "LastIP=10.9.8.7"};
  lines.insert(lines.end(), extra.begin(), extra.end());
  return lines;
}

/// The fake service's script for a start and its first check with a stored
/// success: port 8245 answers the start-up query, the check's query and the
/// update with update_answer; port 80 answers every query.
std::string Script(const char *update_answer) {
  return std::string("8245 ") + kIpAnswer + "\n8245 " + kIpAnswer + "\n8245 " + update_answer + "\ndefault 80 " +
         kIpAnswer + "\n";
}

/// lan0, one end of a veth pair, for the kernel's news; made before the
/// program starts, so its own news is not the program's.
class Lan0 {
 public:
  Lan0() {
    Shell("ip link del lan0");
    ok_ = Shell("ip link add lan0 type veth peer name lan1") == 0;
  }
  ~Lan0() { Shell("ip link del lan0"); }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

class UnattendedTest : public ::testing::Test {
 protected:
  std::map<std::string, std::string> Saved() const { return ReadIniGroup(box_.profile(), "kivro"); }
  /// The first update request's bytes, "" when none came within the guard.
  std::string WaitForUpdate() {
    std::string bytes;
    WaitUntil(
        [&] {
          for (const FakeRequest &r : fake_.Requests())
            if (r.bytes.find("/update.php?") != std::string::npos) {
              bytes = r.bytes;
              return true;
            }
          return false;
        },
        kGuard);
    return bytes;
  }

  Sandbox box_;
  FakeServiceProcess fake_{box_};
  Client client_{box_};
};

// ---- Retry -------------------------------------------------------------------

struct DownAtStartCase {
  const char *name;
  const char *retry_line;  // nullptr: no Retry key (headless: on)
  const char *proxy, *nat;
  bool keeps_last_update;
  std::string line;  // the check's line
};

class DownAtStart : public UnattendedTest, public ::testing::WithParamInterface<DownAtStartCase> {};

TEST_P(DownAtStart, saves_the_source_as_the_retry_rule_says) {
  const DownAtStartCase &c = GetParam();
  WriteFile(box_.profile(), ProfileText(StoredSuccess(c.retry_line ? std::vector<std::string>{c.retry_line}
                                                                   : std::vector<std::string>{})));
  ASSERT_TRUE(client_.Start("/HIDE"));
  ASSERT_TRUE(client_.WaitForStderr(c.line, kGuard)) << client_.Stderr();
  EXPECT_EQ(client_.Stop(SIGTERM), 0);

  const auto saved = Saved();
  EXPECT_EQ(saved.at("Proxy"), c.proxy);
  EXPECT_EQ(saved.at("Nat"), c.nat);
  EXPECT_EQ(saved.at("LastUpdate") != "0", c.keeps_last_update) << saved.at("LastUpdate");
  // Written back only where the profile held it.
  EXPECT_EQ(saved.count("Retry"), c.retry_line ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Retry, DownAtStart,
                         ::testing::Values(
                             // The check meets a closed port 8245 and says when it tries again.
                             DownAtStartCase{"headless_default", nullptr, "Y", "Y", true, "Next try at "},
                             DownAtStartCase{"retry_on", "Retry=Y", "Y", "Y", true, "Next try at "},
                             // Without Retry: both queries failed, the source is the interface,
                             // whose update to port 80 fails and stops.
                             DownAtStartCase{"retry_off", "Retry=N", "N", "N", false, "Can't connect to localhost ("}),
                         [](const auto &p) { return std::string(p.param.name); });

// A reload (the manual update) during an outage, Retry on: it keeps
// background updating, saved so across a restart, and the updates resume
// once the service is back: at once on the network's news, or at the next
// start. With Retry off the same reload stops background updating.
struct ReloadCase {
  const char *name;
  bool restart;  // the service is back for the next start, not on news
};

class ReloadDuringOutage : public UnattendedTest, public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(ReloadDuringOutage, keeps_background_updating_and_the_updates_resume_when_the_service_is_back) {
  Lan0 lan0;
  ASSERT_TRUE(lan0.ok()) << "cannot create a veth pair";
  ASSERT_TRUE(fake_.Start(Script(kSetAnswer))) << ReadFile(box_.service() + "/fake.err");
  WriteFile(box_.profile(), ProfileText(StoredSuccess()));
  ASSERT_TRUE(client_.Start("/HIDE"));
  ASSERT_TRUE(client_.WaitForStderr(kSetLine, kGuard)) << client_.Stderr();

  fake_.Stop();  // the outage
  ASSERT_TRUE(client_.ManualUpdate([&] { return client_.Stderr().find("Next try at ") != std::string::npos; }))
      << client_.Stderr();
  // Saved with the update: the success before it, not 0.
  ASSERT_TRUE(WaitUntil([&] { return Saved().at("LastUpdate") != "1"; }, kSaveGuard)) << client_.Stderr();
  const std::string success = Saved().at("LastUpdate");
  EXPECT_NE(success, "0") << "the reload stopped background updating";

  if (GetParam().restart) {
    EXPECT_EQ(client_.Stop(SIGTERM), 0);
    EXPECT_EQ(Saved().at("LastUpdate"), success);
    // The next start's queries and its first check, at once: the address is
    // the one registered.
    ASSERT_TRUE(fake_.Start(std::string("default * ") + kIpAnswer + "\n"));
    Client again(box_, "again");
    ASSERT_TRUE(again.Start("/HIDE"));
    ASSERT_TRUE(again.WaitForStderr(std::string(kDemoName) + " was already set to 127.0.0.1.", kGuard))
        << again.Stderr();
    EXPECT_EQ(again.Stop(SIGTERM), 0);
  } else {
    // The retry's queries (80, 8245) and the update, which the reload still
    // asks for though the address is the one registered.
    ASSERT_TRUE(
        fake_.Start(std::string("8245 ") + kIpAnswer + "\n8245 " + kSetAnswer + "\ndefault 80 " + kIpAnswer + "\n"));
    ASSERT_EQ(Shell("ip addr add 10.66.0.1/24 dev lan0"), 0);
    ASSERT_TRUE(WaitUntil([&] { return CountOf(client_.Stderr(), kSetLine) >= 2; }, kGuard)) << client_.Stderr();
    EXPECT_EQ(client_.Stop(SIGTERM), 0);
  }
  EXPECT_GE(std::atoll(Saved().at("LastUpdate").c_str()), std::atoll(success.c_str()));
}

INSTANTIATE_TEST_SUITE_P(Retry, ReloadDuringOutage,
                         ::testing::Values(ReloadCase{"news", false}, ReloadCase{"restart", true}),
                         [](const auto &p) { return std::string(p.param.name); });

TEST_F(UnattendedTest, a_reload_during_an_outage_with_retry_off_stops_background_updating) {
  WriteFile(box_.profile(), ProfileText(StoredSuccess({"Retry=N"})));
  ASSERT_TRUE(client_.Start("/HIDE"));
  ASSERT_TRUE(client_.WaitForStderr("Can't connect to localhost (", kGuard)) << client_.Stderr();
  ASSERT_TRUE(client_.ManualUpdate([&] { return CountOf(client_.Stderr(), "Can't connect to localhost (") >= 2; }))
      << client_.Stderr();
  EXPECT_EQ(client_.Stop(SIGTERM), 0);
  EXPECT_EQ(Saved().at("LastUpdate"), "0");
  EXPECT_EQ(CountOf(client_.Stderr(), "Next try at "), 0u);
}

// Starts in an outage, one after another: the stored success stays what it
// was, instead of moving back an interval at each start.
TEST_F(UnattendedTest, starts_during_an_outage_keep_the_stored_update) {
  WriteFile(box_.profile(), ProfileText({"Login=demo", std::string("Password=") + kDemoPassword, "Hostname=demo",
                                         "Domain=kivro.test", "Device=lo", "Proxy=Y", "Nat=Y", "Daemon=Y", "Interval=4",
                                         "LastUpdate=1700000000", "LastIP=10.9.8.7"}));
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE(start);
    Client run(box_, "run" + std::to_string(start));
    ASSERT_TRUE(run.Start("/HIDE"));
    ASSERT_TRUE(run.WaitForStderr("Next try at ", kGuard)) << run.Stderr();
    EXPECT_EQ(run.Stop(SIGTERM), 0);
    EXPECT_EQ(Saved().at("LastUpdate"), "1700000000");
  }
}

// ---- What a headless start says ---------------------------------------------------

/// JOURNAL_STREAM naming the sandbox's capture of standard error (a client's
/// name), which is made here so its device and inode are known; or, not
/// matching, naming another file.
std::string JournalStreamOf(const Sandbox &box, const std::string &name, bool matching = true) {
  const std::string err = box.capture() + "/" + name + ".stderr";
  WriteFile(err, "");
  struct stat st {};
  if (stat(err.c_str(), &st) != 0) return "JOURNAL_STREAM=";
  return "JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino + (matching ? 0 : 1));
}

struct HeadlessStartCase {
  const char *name;
  std::vector<std::string> profile;
  bool service;                     // the service answers
  std::vector<std::string> lines;   // texts the start writes once each ("PID" stands for the program's)
  std::vector<std::string> absent;  // and texts it does not write
};

class HeadlessStart : public UnattendedTest, public ::testing::WithParamInterface<HeadlessStartCase> {};

// Headless, a start with background updating off or waiting for a first
// success says once, at notice priority, what starts it; the start-up queries
// that fail are said at warning priority.
TEST_P(HeadlessStart, says_what_starts_background_updating_and_which_queries_failed) {
  const HeadlessStartCase &c = GetParam();
  if (c.service) {
    ASSERT_TRUE(fake_.Start(Script(kSetAnswer)));
  }
  WriteFile(box_.profile(), ProfileText(c.profile));
  ASSERT_TRUE(client_.Start("/HIDE", {JournalStreamOf(box_, "kivro")}));
  const auto with_pid = [&](std::string line) {
    const std::size_t at = line.find("PID");
    if (at != std::string::npos) line.replace(at, 3, std::to_string(client_.pid()));
    return line;
  };
  for (const std::string &line : c.lines)
    ASSERT_TRUE(client_.WaitForStderr(with_pid(line), kGuard)) << client_.Stderr();
  EXPECT_EQ(client_.Stop(SIGTERM), 0);
  const std::string said = client_.Stderr();
  for (const std::string &line : c.lines) EXPECT_EQ(CountOf(said, with_pid(line)), 1u) << said;
  for (const std::string &text : c.absent) EXPECT_EQ(said.find(text), std::string::npos) << said;
}

std::vector<std::string> FirstStart(const char *daemon) {
  return {"Login=demo",    std::string("Password=") + kDemoPassword,
          "Hostname=demo", "Domain=kivro.test",
          "Device=lo",     "Proxy=N",
          "Nat=Y",         daemon};
}

const char kWaitsForManual[] =
    "<5>kivro: background updating starts with a successful update by hand: systemctl --user reload kivro, or "
    "SIGUSR1 to process PID";

INSTANTIATE_TEST_SUITE_P(
    Headless, HeadlessStart,
    ::testing::Values(
        HeadlessStartCase{"first_start", FirstStart("Daemon=Y"), true, {kWaitsForManual}, {"gave no address"}},
        HeadlessStartCase{"repeat_off",
                          FirstStart("Daemon=N"),
                          true,
                          {"<5>kivro: background updating is off: Daemon=Y in the profile turns it on; an update by "
                           "hand: systemctl --user reload kivro, or SIGUSR1 to process PID"},
                          {}},
        HeadlessStartCase{
            "queries_fail",
            FirstStart("Daemon=Y"),
            false,
            {"<4>kivro: at start, port 8245 of the update service gave no address (Connection refused)",
             "<4>kivro: at start, port 80 of the update service gave no address (Connection refused)", kWaitsForManual},
            {}},
        HeadlessStartCase{"running", StoredSuccess(), true, {kSetLine}, {"background updating", "gave no"}}),
    [](const auto &p) { return std::string(p.param.name); });

// ---- The network's news --------------------------------------------------------

TEST_F(UnattendedTest, an_address_added_during_the_retry_runs_it_within_two_seconds) {
  Lan0 lan0;
  ASSERT_TRUE(lan0.ok()) << "cannot create a veth pair";
  WriteFile(box_.profile(), ProfileText(StoredSuccess()));
  ASSERT_TRUE(client_.Start("/HIDE"));
  ASSERT_TRUE(client_.WaitForStderr("Next try at ", kGuard)) << client_.Stderr();

  // The service is back: the start-up queries (8245, 80), the check's (80,
  // 8245) and the update on port 8245.
  ASSERT_TRUE(fake_.Start(std::string("8245 ") + kIpAnswer + "\n8245 " + kIpAnswer + "\n8245 " + kSetAnswer +
                          "\ndefault 80 " + kIpAnswer + "\n"))
      << ReadFile(box_.service() + "/fake.err");
  const auto changed = Clock::now();
  ASSERT_EQ(Shell("ip addr add 10.66.0.1/24 dev lan0"), 0);
  const std::string update = WaitForUpdate();
  const auto took = Clock::now() - changed;
  ASSERT_FALSE(update.empty()) << client_.Stderr();
  EXPECT_LT(took, kNewsLimit) << std::chrono::duration_cast<Ms>(took).count() << " ms";
  EXPECT_NE(update.find("&ip=127.0.0.1 "), std::string::npos) << update;
  ASSERT_TRUE(client_.WaitForStderr(kSetLine, kGuard)) << client_.Stderr();
  EXPECT_EQ(client_.Stop(SIGTERM), 0);
  EXPECT_EQ(Saved().at("Proxy"), "Y");
}

TEST_F(UnattendedTest, the_local_source_carries_a_changed_address_of_its_device_within_two_seconds) {
  Lan0 lan0;
  ASSERT_TRUE(lan0.ok()) << "cannot create a veth pair";
  ASSERT_EQ(Shell("ip addr add 10.20.30.1/24 dev lan0"), 0);
  ASSERT_EQ(Shell("ip link set lan0 up"), 0);
  // Port 80 takes the address queries and the updates alike: its answer has
  // a status for an update and the address as its last line for a query.
  ASSERT_TRUE(fake_.Start(std::string("default 80 answer HTTP/1.0 200 OK\\r\\n\\r\\nstatus=1\\n127.0.0.1\n") +
                          "default 8245 " + kIpAnswer + "\n"))
      << ReadFile(box_.service() + "/fake.err");
  WriteFile(box_.profile(), ProfileText({"Login=demo", std::string("Password=") + kDemoPassword, "Hostname=demo",
                                         "Domain=kivro.test", "Device=lan0", "Proxy=N", "Nat=N", "Daemon=Y",
                                         "Interval=0", "LastUpdate=1", "LastIP=10.20.30.1"}));
  ASSERT_TRUE(client_.Start("/HIDE"));
  ASSERT_TRUE(client_.WaitForStderr(std::string(kDemoName) + " was already set to 10.20.30.1.", kGuard))
      << client_.Stderr();
  ASSERT_EQ(fake_.UpdateRequests(), 0);

  const auto changed = Clock::now();
  ASSERT_EQ(std::system("printf 'address del 10.20.30.1/24 dev lan0\\naddress add 10.20.30.9/24 dev lan0\\n' | "
                        "ip -batch - >/dev/null 2>&1"),
            0);
  const std::string update = WaitForUpdate();
  const auto took = Clock::now() - changed;
  ASSERT_FALSE(update.empty()) << client_.Stderr();
  EXPECT_LT(took, kNewsLimit) << std::chrono::duration_cast<Ms>(took).count() << " ms";
  EXPECT_NE(update.find("&ip=10.20.30.9 "), std::string::npos) << update;
  // The result first: a close while the answer is on its way cuts the update short.
  ASSERT_TRUE(client_.WaitForStderr(std::string(kDemoName) + " set to 10.20.30.9.", kGuard)) << client_.Stderr();
  EXPECT_EQ(client_.Stop(SIGTERM), 0);
  EXPECT_EQ(Saved().at("LastIP"), "10.20.30.9");
}

// ---- systemd -------------------------------------------------------------------

/// The name of the test's notification socket, in the abstract namespace of
/// the test's network namespace.
std::string NotifyName() { return "@kivro-e2e-notify-" + std::to_string(getpid()); }

TEST_F(UnattendedTest, notify_socket_hears_ready_the_status_and_the_watchdog) {
  NotifyReceiver notify(NotifyName());
  ASSERT_TRUE(notify.bound());
  ASSERT_TRUE(fake_.Start(std::string("8245 ") + kIpAnswer + "\n8245 " + kIpAnswer + "\n8245 " + kSetAnswer +
                          "\ndefault 80 " + kIpAnswer + "\n"));
  WriteFile(box_.profile(), ProfileText(StoredSuccess()));
  // A ping every 500 ms: the shortest time-out taken is a second.
  ASSERT_TRUE(client_.Start("/HIDE", {"NOTIFY_SOCKET=" + notify.name(), "WATCHDOG_USEC=1000000"}));

  std::vector<std::string> statuses;
  std::vector<Clock::time_point> pings;
  bool ready = false;
  const auto until = Clock::now() + kGuard;
  while (Clock::now() < until &&
         (statuses.empty() || statuses.back().find("Active") == std::string::npos || pings.size() < 6)) {
    Clock::time_point at;
    const std::string message = notify.Next(kGuard, &at);
    if (message.empty()) break;
    if (message.rfind("READY=1\n", 0) == 0) {
      EXPECT_TRUE(statuses.empty() && pings.empty()) << "READY=1 came late";
      ready = true;
      statuses.push_back(message.substr(8));
    } else if (message == "WATCHDOG=1") {
      pings.push_back(at);
    } else if (message.rfind("STATUS=", 0) == 0) {
      statuses.push_back(message);
    } else {
      ADD_FAILURE() << "unexpected message: " << message;
    }
  }
  EXPECT_TRUE(ready);
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.front().rfind("STATUS=Wait: demo.kivro.test at ", 0), 0u) << statuses.front();
  EXPECT_EQ(statuses.back(), "STATUS=Active: demo.kivro.test at 127.0.0.1");
  ASSERT_GE(pings.size(), 6u);
  // At the period asked for (500 ms), neither a flood nor far apart: on
  // average over the pings, as a loop held up for a moment answers two
  // ticks at once.
  const auto average =
      std::chrono::duration_cast<Ms>(pings.back() - pings.front()) / static_cast<int>(pings.size() - 1);
  EXPECT_GE(average, Ms(375));
  EXPECT_LE(average, Ms(2000));

  client_.process().Signal(SIGTERM);
  bool stopping = false;
  for (;;) {
    Clock::time_point at;
    // STOPPING=1 follows the save, whose syncs can stall on a busy disk.
    const std::string message = notify.Next(kSaveGuard, &at);
    if (message.empty()) break;
    if (message == "STOPPING=1") {
      stopping = true;
      break;
    }
  }
  EXPECT_TRUE(stopping);
  int code = -1;
  EXPECT_TRUE(client_.process().WaitExit(kSaveGuard, &code));
  EXPECT_EQ(code, 0);
}

// A reload whose update waits on a silent service for longer than the
// watchdog's time-out: the message loop cannot answer the ticks meanwhile,
// and the pings go on all the same, so the manager never finds the program
// hung. Measured from the signal to the status that tells the failure.
TEST_F(UnattendedTest, the_watchdog_is_fed_while_a_manual_update_waits) {
  NotifyReceiver notify(NotifyName());
  ASSERT_TRUE(notify.bound());
  // The start and its check, then the manual update meets silence.
  ASSERT_TRUE(fake_.Start(Script(kSetAnswer) + "8245 silence\n"));
  WriteFile(box_.profile(), ProfileText(StoredSuccess()));
  // A time-out of 2 s (a ping a second) against a transaction's 4 s.
  ASSERT_TRUE(client_.Start("/HIDE", {"NOTIFY_SOCKET=" + notify.name(), "WATCHDOG_USEC=2000000"}, 4));
  for (;;) {
    const std::string message = notify.Next(kGuard);
    ASSERT_NE(message, "") << "no Active status came";
    if (message.find("STATUS=Active") != std::string::npos) break;
  }

  client_.process().Signal(SIGUSR1);
  Clock::time_point last = Clock::now();
  Ms longest{0};
  int pings = 0;
  for (;;) {
    Clock::time_point at;
    const std::string message = notify.Next(kGuard, &at);
    ASSERT_NE(message, "") << "the manual update's result never came";
    longest = std::max(longest, std::chrono::duration_cast<Ms>(at - last));
    last = at;
    if (message == "WATCHDOG=1") ++pings;
    if (message.find("STATUS=Not Set") != std::string::npos) break;
  }
  EXPECT_GE(pings, 3) << "too few pings while the update waited";
  EXPECT_LT(longest, Ms(2000)) << "a silence as long as the watchdog's time-out";
  EXPECT_EQ(client_.Stop(SIGTERM), 0);
}

TEST_F(UnattendedTest, without_notify_socket_nothing_is_sent) {
  NotifyReceiver notify(NotifyName());
  ASSERT_TRUE(notify.bound());
  ASSERT_TRUE(fake_.Start(std::string("8245 ") + kIpAnswer + "\n8245 " + kIpAnswer + "\n8245 " + kSetAnswer +
                          "\ndefault 80 " + kIpAnswer + "\n"));
  WriteFile(box_.profile(), ProfileText(StoredSuccess()));
  ASSERT_TRUE(client_.Start("/HIDE", {"WATCHDOG_USEC=1000000"}));
  ASSERT_TRUE(client_.WaitForStderr(kSetLine, kGuard)) << client_.Stderr();
  EXPECT_EQ(client_.Stop(SIGTERM), 0);
  Clock::time_point at;
  EXPECT_EQ(notify.Next(Ms(0), &at), "");
}

TEST_F(UnattendedTest, status_tells_a_failure_and_its_next_try) {
  NotifyReceiver notify(NotifyName());
  ASSERT_TRUE(notify.bound());
  WriteFile(box_.profile(), ProfileText(StoredSuccess()));
  ASSERT_TRUE(client_.Start("/HIDE", {"NOTIFY_SOCKET=" + notify.name()}));
  std::string status;
  for (;;) {
    Clock::time_point at;
    const std::string message = notify.Next(kGuard, &at);
    if (message.empty()) break;
    status = message.substr(message.find("STATUS="));
    if (status.find("Next try at ") != std::string::npos) break;
  }
  EXPECT_EQ(status.rfind("STATUS=Not Set: Can't connect to localhost (", 0), 0u) << status;
  EXPECT_NE(status.find("). Next try at "), std::string::npos) << status;
  EXPECT_EQ(client_.Stop(SIGTERM), 0);
}

// ---- The journal -------------------------------------------------------------

struct JournalCase {
  const char *name;
  std::string script;              // empty: nothing listens
  bool journal;                    // JOURNAL_STREAM names standard error
  std::vector<std::string> lines;  // the lines' starts, with the stamp's place left out
};

class JournalTest : public UnattendedTest, public ::testing::WithParamInterface<JournalCase> {};

// A stderr line starts with its priority; the stamp (hh:mm:ss and a space)
// follows, then the text. Returns the text after the stamp of the first line
// whose text starts with text, with what stood before the stamp in *prefix.
bool FindLine(const std::string &all, const std::string &text, std::string *prefix) {
  std::size_t at = 0;
  while (at < all.size()) {
    const std::size_t end = all.find('\n', at);
    const std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const std::size_t stamp = line.find(':');
    if (stamp != std::string::npos && stamp >= 2 && line.size() > stamp + 7 &&
        line.compare(stamp + 7, text.size(), text) == 0) {
      *prefix = line.substr(0, stamp - 2);
      return true;
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

TEST_P(JournalTest, each_line_carries_its_priority_only_in_the_journal) {
  const JournalCase &c = GetParam();
  if (!c.script.empty()) {
    ASSERT_TRUE(fake_.Start(c.script));
  }
  WriteFile(box_.profile(), ProfileText(StoredSuccess()));
  ASSERT_TRUE(client_.Start("/HIDE", {JournalStreamOf(box_, "kivro", c.journal)}));
  for (std::size_t i = 0; i < c.lines.size(); i += 2) {
    const std::string &text = c.lines[i];
    ASSERT_TRUE(client_.WaitForStderr(text, kGuard)) << client_.Stderr();
    std::string prefix;
    ASSERT_TRUE(FindLine(client_.Stderr(), text, &prefix)) << client_.Stderr();
    EXPECT_EQ(prefix, c.journal ? c.lines[i + 1] : "") << text;
  }
  EXPECT_EQ(client_.Stop(SIGTERM), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Journal, JournalTest,
    ::testing::Values(JournalCase{"success", Script(kSetAnswer), true, {kSetLine, "<6>"}},
                      JournalCase{"retried", "", true, {"Can't connect to localhost (", "<4>", "Next try at ", "<4>"}},
                      JournalCase{"stopped",
                                  Script(R"(answer HTTP/1.0 200 OK\r\n\r\nstatus=3\n)"),
                                  true,
                                  {"Incorrect password for demo", "<3>"}},
                      JournalCase{"terminal", Script(kSetAnswer), false, {kSetLine, ""}}),
    [](const auto &p) { return std::string(p.param.name); });

}  // namespace
