// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/tools/service_fixture.h"

#include "tests/support/percent_encoding.h"
#include "tools/update-service/password.h"

namespace {

// Writes a config with freshly hashed passwords, starts the service on it for each test and stops
// it afterwards. Update builds a query, Send exchanges it with the first port, and the status is
// read from the raw answer. A test that changes the config file has to call Restart for the
// service to start on it.
std::string Hash(const std::string &password) {
  // The static initialiser runs once per process, ahead of the first HashPassword call.
  static const bool ready = InitPasswordHashing();
  (void)ready;
  return HashPassword(password, HashCost::kMinimum).value_or("");
}

}  // namespace

// The group family joins two plain hosts, a disabled one and a redirected one under a single
// account; strict differs from demo in having no allow_private line.
std::string StandardConfig() {
  return "[service]\n"
         "refused_agents=OS/2 QEV 0.*;BadClient*\n"
         "\n"
         "[account demo]\n"
         "password_hash=" +
         Hash(kDemoPass) +
         "\n"
         "allow_private=true\n"
         "[host home.example.org]\n"
         "account=demo\n"
         "[host office.example.org]\n"
         "account=demo\n"
         "[host off.example.org]\n"
         "account=demo\n"
         "disabled=true\n"
         "[host web.example.org]\n"
         "account=demo\n"
         "redirect=true\n"
         "[group family]\n"
         "account=demo\n"
         "hosts=home.example.org;office.example.org;off.example.org;web.example.org\n"
         "\n"
         "[account strict]\n"
         "password_hash=" +
         Hash(kStrictPass) +
         "\n"
         "[host strict.example.org]\n"
         "account=strict\n"
         "[group strictgroup]\n"
         "account=strict\n"
         "hosts=strict.example.org\n"
         "\n"
         "[account other]\n"
         "password_hash=" +
         Hash(kOtherPass) +
         "\n"
         "[host other.example.org]\n"
         "account=other\n"
         "[group othergroup]\n"
         "account=other\n"
         "hosts=other.example.org\n"
         "\n"
         "[account banned]\n"
         "password_hash=" +
         Hash(kBannedPass) +
         "\n"
         "banned=true\n"
         "[host banned.example.org]\n"
         "account=banned\n"
         "\n"
         "[account " +
         std::string(kOddUser) +
         "]\n"
         "password_hash=" +
         Hash(kOddPass) +
         "\n"
         "[host odd.example.org]\n"
         "account=" +
         kOddUser + "\n";
}

void UpdateServiceTest::SetUp() {
  WriteFile(service_.config_path(), StandardConfig());
  ASSERT_TRUE(service_.Start()) << service_.StderrText();
}

// A test may have stopped the service itself; Stop would then return -1, so the exit code is
// checked only while it runs.
void UpdateServiceTest::TearDown() {
  if (service_.running()) {
    EXPECT_EQ(service_.Stop(), 0) << service_.StderrText();
  }
}

// Needs a running service, as Stop returns -1 otherwise. The ports are chosen anew, so a port
// number kept from before must not be used again.
void UpdateServiceTest::Restart(const std::vector<std::string> &extra_args) {
  ASSERT_EQ(service_.Stop(), 0);
  ASSERT_TRUE(service_.Start(extra_args)) << service_.StderrText();
}

Reply UpdateServiceTest::Send(const std::string &request) {
  Reply reply = Exchange(service_.port(), request);
  EXPECT_FALSE(reply.timed_out) << "no answer in time to: " << request;
  return reply;
}

int UpdateServiceTest::Update(const std::string &user, const std::string &pass, const std::string &key,
                              const std::string &name, const std::string &ip, const std::string &agent) {
  std::string query = "/update.php?username=" + PercentEncoded(user) + "&pass=" + PercentEncoded(pass) + "&" + key +
                      "=" + PercentEncoded(name);
  // ip and key go into the query unencoded, so a caller can send malformed ones; an empty ip
  // leaves the parameter out altogether.
  if (!ip.empty()) query += "&ip=" + ip;
  return StatusOf(Send(ClientRequest(query, agent)).raw);
}
