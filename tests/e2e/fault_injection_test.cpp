// SPDX-License-Identifier: GPL-2.0-or-later
// Faults on purpose: the real program against the fake-service command. Each
// case ends with its own logbook line on standard error within the deadline,
// and a SIGTERM then ends the program with code 0 and its settings saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/e2e/e2e_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTimeoutSeconds = 2;
// Room for start-up, the address queries and a loaded machine (and the
// sanitizers) beside the deadline itself.
constexpr Ms kMargin{3000};

const char kIpAnswer[] = R"(answer HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n127.0.0.1)";
const std::string kUnknownError =
    std::string("Unknown error trying to set ") + kDemoName + " at localhost, Error info saved in kivro.err.";
const std::string kSetLine = std::string(kDemoName) + " set to 127.0.0.1.";

// The source is port 8245 (Proxy=Y), the interface "lo" stands by, and a
// success is stored with another address, so the first check sends an update.
// Retry=N: a failed check stops and the start-up falls back; the retried
// faults have tests of their own.
std::vector<std::string> BackgroundProfile() {
  return {"Login=demo",      std::string("Password=") + kDemoPassword,
          "Hostname=demo",   "Domain=kivro.test",
          "Device=lo",       "Proxy=Y",
          "Nat=Y",           "Daemon=Y",
          "Interval=0",      "LastUpdate=1",
          "LastIP=10.9.8.7", "Retry=N"};
}

// Port 8245 answers the two address queries (at start and in the check) and
// then plays the fault at the update; port 80 answers every address query.
std::string FaultAtUpdate(const std::string &fault) {
  return std::string("8245 ") + kIpAnswer + "\n8245 " + kIpAnswer + "\ndefault 80 " + kIpAnswer + "\ndefault 8245 " +
         fault + "\n";
}

// An answer with a status, one byte a piece.
std::string OneBytePieces() {
  const std::string answer = "HTTP/1.0 200 OK\r\n\r\nstatus=1\n";
  std::string pieces;
  for (const char c : answer) {
    if (!pieces.empty()) pieces += '|';
    if (c == '\r') {
      pieces += "\\r";
    } else if (c == '\n') {
      pieces += "\\n";
    } else if (c == ' ') {
      pieces += "\\s";
    } else {
      pieces += c;
    }
  }
  return "pieces 10 " + pieces;
}

enum class ErrorFile { kUntouched, kSingleZero, kAnswerStart };

struct FaultCase {
  const char *name;
  std::string script;      // empty: no service at all
  std::vector<int> ports;  // the ports the fake service listens on
  const char *service_host;
  std::string message;  // the logbook line
  bool success;         // LastIP and LastUpdate advance
  bool waits_deadline;  // the line comes no earlier than the deadline
  const char *proxy;    // saved source keys after the start-up fallback
  const char *nat;
  ErrorFile error_file;
};

std::vector<FaultCase> Cases() {
  const std::vector<int> both = {80, 8245};
  return {
      {"silence", FaultAtUpdate("silence"), both, "localhost", "Read timed out talking to localhost.", false, true, "Y",
       "Y", ErrorFile::kUntouched},
      {"trickle", FaultAtUpdate(R"(trickle 1000 HTTP/1.0 200 OK\r\n\r\nstatus=1)"), both, "localhost",
       "Read timed out talking to localhost.", false, true, "Y", "Y", ErrorFile::kUntouched},
      // The worker's result carries the error number of its failing call.
      {"reset_mid_answer", FaultAtUpdate(R"(reset HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n)"), both, "localhost",
       "Read from localhost failed (Connection reset by peer).", false, false, "Y", "Y", ErrorFile::kUntouched},
      {"one_byte_pieces", FaultAtUpdate(OneBytePieces()), both, "localhost", kSetLine, true, false, "Y", "Y",
       ErrorFile::kUntouched},
      // The status stands behind the first 8190 bytes, which are all that is read.
      {"large_answer", FaultAtUpdate("large 1048576 status=1"), both, "localhost", kUnknownError, false, false, "Y",
       "Y", ErrorFile::kAnswerStart},
      {"close_without_answer", FaultAtUpdate("close"), both, "localhost", kUnknownError, false, false, "Y", "Y",
       ErrorFile::kSingleZero},
      // The service's own numbers, though they are also numbers of ours:
      // nothing was saved, and something was sent.
      {"status_minus_1", FaultAtUpdate(R"(answer HTTP/1.0 200 OK\r\n\r\nstatus=-1)"), both, "localhost",
       std::string("Unknown error -1 trying to set ") + kDemoName + " at localhost.", false, false, "Y", "Y",
       ErrorFile::kUntouched},
      {"status_minus_15", FaultAtUpdate(R"(answer HTTP/1.0 200 OK\r\n\r\nstatus=-15)"), both, "localhost",
       std::string("Unknown error -15 trying to set ") + kDemoName + " at localhost.", false, false, "Y", "Y",
       ErrorFile::kUntouched},
      // Every query fails at start, so the source falls back to "lo"; the
      // update then fails on the name.
      {"unresolvable_host",
       "",
       {},
       "nowhere.kivro.test",
       "Can't gethostbyname for nowhere.kivro.test.",
       false,
       false,
       "N",
       "N",
       ErrorFile::kUntouched},
      // Port 8245 does not answer at start: the source falls back to port 80,
      // which takes the update.
      {"port_8245_closed",
       std::string("80 ") + kIpAnswer + "\n80 " + kIpAnswer + "\n80 answer HTTP/1.0 200 OK\\r\\n\\r\\nstatus=1\n",
       {80},
       "localhost",
       kSetLine,
       true,
       false,
       "N",
       "Y",
       ErrorFile::kUntouched},
      {"both_ports_closed",
       "",
       {},
       "localhost",
       "Can't connect to localhost (Connection refused).",
       false,
       false,
       "N",
       "N",
       ErrorFile::kUntouched},
  };
}

class FaultTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  Sandbox box_;
  FakeServiceProcess fake_{box_};
  Client client_{box_};
};

TEST_P(FaultTest, ends_with_its_message_within_the_deadline_and_saves_on_sigterm) {
  const FaultCase &c = GetParam();
  WriteFile(box_.profile(), ProfileText(BackgroundProfile()));
  if (!c.script.empty()) {
    ASSERT_TRUE(fake_.Start(c.script, c.ports)) << ReadFile(box_.service() + "/fake.err");
  }

  const auto started = Clock::now();
  ASSERT_TRUE(client_.Start("/HIDE", {std::string("KIVRO_SERVICE_HOST=") + c.service_host}, kTimeoutSeconds));
  const Ms deadline = Ms(kTimeoutSeconds * 1000) + kMargin;
  ASSERT_TRUE(client_.WaitForStderr(c.message, deadline))
      << "no line \"" << c.message << "\" within " << deadline.count() << " ms:\n"
      << client_.Stderr();
  const auto took = std::chrono::duration_cast<Ms>(Clock::now() - started);
  if (c.waits_deadline) {
    EXPECT_GE(took.count(), kTimeoutSeconds * 1000 - 100) << "gave up before the deadline";
  }
  EXPECT_TRUE(client_.process().running()) << client_.Stderr();

  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();
  const auto saved = ReadIniGroup(box_.profile(), "kivro");
  EXPECT_EQ(saved.count("Password"), 0u) << "not saved: the plain password is still there";
  EXPECT_EQ(saved.at("Proxy"), c.proxy);
  EXPECT_EQ(saved.at("Nat"), c.nat);
  if (c.success) {
    EXPECT_EQ(saved.at("LastIP"), "127.0.0.1");
    EXPECT_GT(std::atoll(saved.at("LastUpdate").c_str()), 1);
  } else {
    EXPECT_EQ(saved.at("LastIP"), "10.9.8.7") << "a failed update changed LastIP";
    EXPECT_EQ(saved.at("LastUpdate"), "0") << "a failed check leaves background updating stopped";
  }

  const std::string error_file = box_.work() + "/kivro.err";
  switch (c.error_file) {
    case ErrorFile::kUntouched:
      EXPECT_EQ(ModeOf(error_file), -1) << "an answer with a status, or none at all, wrote kivro.err";
      break;
    case ErrorFile::kSingleZero: EXPECT_EQ(ReadFile(error_file), std::string(1, '\0')); break;
    case ErrorFile::kAnswerStart: {
      // 8190 bytes of the answer with each LF written as CR LF, and a zero byte.
      std::string bytes = ReadFile(error_file);
      ASSERT_FALSE(bytes.empty());
      EXPECT_EQ(bytes.back(), '\0');
      bytes.pop_back();
      std::string answer;
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        answer += bytes[i];
      }
      EXPECT_EQ(answer.size(), 8190u);
      EXPECT_EQ(answer.find_first_not_of("x\n"), std::string::npos);
      EXPECT_EQ(ModeOf(error_file) & 0777, 0600);
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(Cases()),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

// A service that answers the address queries with terminal controls (it sets
// the window title): the address reaches standard error only escaped, and no
// control byte of the answer gets through.
TEST(HostileAnswerTest, controls_in_the_visible_address_reach_standard_error_escaped) {
  Sandbox box;
  FakeServiceProcess fake(box);
  Client client(box);
  WriteFile(box.profile(), ProfileText(BackgroundProfile()));
  const std::string ip = R"(answer HTTP/1.0 200 OK\r\n\r\n\x1b]0;owned\x07)";
  ASSERT_TRUE(fake.Start("8245 " + ip + "\n8245 " + ip + "\ndefault 80 " + ip +
                         "\ndefault 8245 answer HTTP/1.0 200 OK\\r\\n\\r\\nstatus=7\n"))
      << ReadFile(box.service() + "/fake.err");
  ASSERT_TRUE(client.Start("/HIDE", {}, kTimeoutSeconds));
  const std::string line = R"(IP address '\x1b]0;owned\x07' is a private network address, Use NAT selection.)";
  ASSERT_TRUE(client.WaitForStderr(line, Ms(kTimeoutSeconds * 1000) + kMargin)) << client.Stderr();
  EXPECT_EQ(client.Stop(SIGTERM), 0) << client.Stderr();
  const std::string err = client.Stderr();
  EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
  EXPECT_EQ(err.find('\x07'), std::string::npos) << err;
}

// A manual update runs on the user-interface thread, so the error text of
// its line describes the failure itself.
struct ManualFaultCase {
  const char *name;
  std::string script;
  const char *message;
};

// Port 8245 answers the address query at start; the manual update then goes
// to port 8245 and meets the fault.
std::string ManualFaultScript(const std::string &fault) {
  return std::string("8245 ") + kIpAnswer + "\ndefault 80 " + kIpAnswer + "\ndefault 8245 " + fault + "\n";
}

class ManualFaultTest : public ::testing::TestWithParam<ManualFaultCase> {
 protected:
  Sandbox box_;
  FakeServiceProcess fake_{box_};
  Client client_{box_};
};

// A first start: nothing happens until the manual update. Retry=N: with both
// ports closed the start-up falls back to the interface.
std::vector<std::string> ManualProfile() {
  return {"Login=demo",      std::string("Password=") + kDemoPassword,
          "Hostname=demo",   "Domain=kivro.test",
          "Device=lo",       "Proxy=Y",
          "Nat=Y",           "Daemon=N",
          "LastIP=10.9.8.7", "Retry=N"};
}

TEST_P(ManualFaultTest, line_names_the_failure) {
  const ManualFaultCase &c = GetParam();
  WriteFile(box_.profile(), ProfileText(ManualProfile()));
  if (!c.script.empty()) {
    ASSERT_TRUE(fake_.Start(c.script)) << ReadFile(box_.service() + "/fake.err");
  }
  ASSERT_TRUE(client_.Start("/HIDE", {}, kTimeoutSeconds));
  const std::string start = std::string(c.message).substr(0, std::string(c.message).find('(') + 1);
  ASSERT_TRUE(client_.ManualUpdate([&] { return client_.Stderr().find(start) != std::string::npos; }))
      << client_.Stderr();
  EXPECT_NE(client_.Stderr().find(c.message), std::string::npos) << client_.Stderr();
  EXPECT_EQ(client_.Stop(SIGTERM), 0);
  const auto saved = ReadIniGroup(box_.profile(), "kivro");
  EXPECT_EQ(saved.at("LastUpdate"), "0");
  EXPECT_EQ(saved.at("LastIP"), "10.9.8.7");
}

INSTANTIATE_TEST_SUITE_P(
    ManualFaults, ManualFaultTest,
    ::testing::Values(ManualFaultCase{"reset_mid_answer", ManualFaultScript(R"(reset HTTP/1.0 200 OK\r\n)"),
                                      "Read from localhost failed (Connection reset by peer)."},
                      // Nothing listens: the source falls back to "lo", the update goes to port 80.
                      ManualFaultCase{"both_ports_closed", "", "Can't connect to localhost (Connection refused)."}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

// A SIGUSR1 that finds no address makes no update, and says so: whoever sent
// it learns to ask again later.
TEST(ManualNoAddressTest, sigusr1_without_an_address_says_no_update_was_made) {
  Sandbox box;
  Client client(box);
  // Nothing listens on either port, and the interface does not exist.
  std::vector<std::string> profile = ManualProfile();
  std::replace(profile.begin(), profile.end(), std::string("Device=lo"), std::string("Device=nosuch0"));
  WriteFile(box.profile(), ProfileText(profile));
  ASSERT_TRUE(client.Start("/HIDE", {}, kTimeoutSeconds));
  ASSERT_TRUE(client.ManualUpdate([&] {
    return client.Stderr().find("SIGUSR1 before an address is known; no update made") != std::string::npos;
  })) << client.Stderr();
  EXPECT_EQ(client.Stderr().find("Can't connect"), std::string::npos) << client.Stderr();
  EXPECT_EQ(client.Stop(SIGTERM), 0);
}

}  // namespace
