// SPDX-License-Identifier: GPL-2.0-or-later
// The command line: starting, stopping, refusing bad configs, hashing passwords.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/service_fixture.h"
#include "tools/update-service/password.h"

namespace {

// Runs the service binary as a separate process and judges it by exit code, standard error, ready
// file and answers. RunServiceBinary serves for runs expected to end by themselves, ServiceProcess
// for one that keeps serving until Stop. The exit codes are part of what is checked: 2 for a bad
// command line, config or password input, 1 when an asked address or port cannot be listened on, 0
// for a clean end. A config has to be written before Start or the run that reads it, and the
// configs and state files go under dir_.
class UpdateServiceCliTest : public ::testing::Test {
 protected:
  TempFolder dir_;
};

// One account and one host that it owns, the least an update can succeed with. The text ends
// inside the host section, so a line that a caller appends becomes a key of that host, not of the
// account.
std::string MinimalConfig(const std::string &hash) {
  return "[account demo]\npassword_hash=" + hash + "\n[host home.example.org]\naccount=demo\n";
}

TEST_F(UpdateServiceCliTest, hash_password_prints_a_hash_the_service_accepts) {
  const ExitResult hashed = RunServiceBinary({"--hash-password", "--cost", "min"}, "my secret\n");
  ASSERT_EQ(hashed.code, 0) << hashed.err;
  std::string hash = hashed.out;
  ASSERT_FALSE(hash.empty());
  ASSERT_EQ(hash.back(), '\n');
  // The printed line end is not part of the hash and must go before the text is verified or put
  // into a config.
  hash.pop_back();
  EXPECT_EQ(hash.find("my secret"), std::string::npos);
  // The test process verifies the hash itself, apart from the child that made it, so it has to set
  // up hashing on its own first.
  ASSERT_TRUE(InitPasswordHashing());
  EXPECT_TRUE(VerifyPassword(hash, "my secret"));
  // The line end that closed the input must not have been hashed as part of the password.
  EXPECT_FALSE(VerifyPassword(hash, "my secret\n"));

  ServiceProcess service(dir_);
  WriteFile(service.config_path(), MinimalConfig(hash));
  ASSERT_TRUE(service.Start()) << service.StderrText();
  // The same hash must also work through the whole path: "%20" decodes to the space in "my
  // secret", and status 1 means the address was stored.
  const Reply reply = Exchange(
      service.port(), ClientRequest("/update.php?username=demo&pass=my%20secret&host=home.example.org&ip=8.8.8.8"));
  EXPECT_EQ(StatusOf(reply.raw), 1) << reply.raw;
}

TEST_F(UpdateServiceCliTest, hash_password_refuses_empty_input) {
  EXPECT_EQ(RunServiceBinary({"--hash-password", "--cost", "min"}, "").code, 2);
  // A lone line end counts as empty, because it is taken off before the password is looked at.
  EXPECT_EQ(RunServiceBinary({"--hash-password", "--cost", "min"}, "\n").code, 2);
}

TEST_F(UpdateServiceCliTest, sigterm_ends_it_cleanly_and_removes_the_ready_file) {
  ServiceProcess service(dir_);
  WriteFile(service.config_path(), MinimalConfig(""));
  ASSERT_TRUE(service.Start()) << service.StderrText();
  EXPECT_TRUE(std::filesystem::exists(service.ready_path()));
  // Stop hands back the exit code, so this also shows that the signal led to an ordinary exit with
  // 0.
  EXPECT_EQ(service.Stop(), 0);
  EXPECT_FALSE(std::filesystem::exists(service.ready_path()));
}

struct ConfigCase {
  const char *label;
  std::string config;
  const char *message;  // a piece of what standard error must say
};

TEST_F(UpdateServiceCliTest, unusable_configs_are_refused_with_a_clear_message) {
  // The message is only a fragment, so the rest of the wording may change. The first case has no
  // closing bracket and cannot be parsed, so there the message has to name the file instead of a
  // key.
  const std::vector<ConfigCase> cases = {
      {"not a key file", "[account demo\nnonsense", "config.ini"},
      {"host of an unknown account", "[host h.example.org]\naccount=ghost\n", "unknown account 'ghost'"},
      {"hash that is not one", "[account demo]\npassword_hash=secret\n", "not a password hash"},
      {"group with an unknown host", "[account demo]\n[group g]\naccount=demo\nhosts=missing.example.org\n",
       "unknown host"},
      {"group with another account's host",
       "[account a]\n[account b]\n[host h.example.org]\naccount=b\n[group g]\naccount=a\nhosts=h.example.org\n",
       "belongs to another account"},
      {"host name with a space", "[account demo]\n[host a b.example.org]\naccount=demo\n", "a host name holds only"},
      {"flag that is not a flag", "[account demo]\nbanned=maybe\n", "true or false"},
  };
  for (const ConfigCase &c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(dir_.File("config.ini"), c.config);
    const ExitResult result =
        RunServiceBinary({"--config", dir_.File("config.ini"), "--state", dir_.File("state.ini"), "--port", "0"}, "");
    EXPECT_EQ(result.code, 2);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // A config that does not exist ends like an unusable one, with code 2 and the path in the
  // message.
  const ExitResult missing =
      RunServiceBinary({"--config", dir_.File("absent.ini"), "--state", dir_.File("state.ini"), "--port", "0"}, "");
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("absent.ini"), std::string::npos);
}

TEST_F(UpdateServiceCliTest, bad_command_lines_are_refused_with_usage) {
  // In order: nothing at all, no port, a port above 65535, a port that is no number, a zero
  // timeout, an unknown option, an unknown cost, and an option without its value. Each must end
  // with the usage text.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--config", "c", "--state", "s"},
      {"--config", "c", "--state", "s", "--port", "70000"},
      {"--config", "c", "--state", "s", "--port", "x"},
      {"--config", "c", "--state", "s", "--port", "0", "--read-timeout", "0"},
      {"--config", "c", "--state", "s", "--port", "0", "--bogus"},
      {"--hash-password", "--cost", "huge"},
      {"--config"},
  };
  for (const auto &args : cases) {
    const ExitResult result = RunServiceBinary(args, "");
    EXPECT_EQ(result.code, 2) << testing::PrintToString(args);
    EXPECT_NE(result.err.find("usage:"), std::string::npos);
  }
}

TEST_F(UpdateServiceCliTest, warns_about_configs_others_can_read_and_clear_passwords) {
  ServiceProcess service(dir_);
  // Mode 0644 lets group and others read the file. Both findings are warnings only, so the start
  // must still succeed.
  WriteFile(service.config_path(), MinimalConfig("") + "password=plain\n", 0644);
  ASSERT_TRUE(service.Start()) << service.StderrText();
  const std::string err = service.StderrText();
  EXPECT_NE(err.find("readable by other users"), std::string::npos) << err;
  EXPECT_NE(err.find("clear password key is ignored"), std::string::npos) << err;
  // The warning may name the key but must not repeat its value.
  EXPECT_EQ(err.find("plain"), std::string::npos) << err;
}

TEST_F(UpdateServiceCliTest, port_already_taken_fails_the_start) {
  ServiceProcess first(dir_);
  WriteFile(first.config_path(), MinimalConfig(""));
  ASSERT_TRUE(first.Start()) << first.StderrText();
  // The second process gets a state file of its own, so the port is what the two compete for. The
  // config is good, hence code 1 and not 2.
  const ExitResult second = RunServiceBinary({"--config", first.config_path(), "--state", dir_.File("other-state.ini"),
                                              "--port", std::to_string(first.port())},
                                             "");
  EXPECT_EQ(second.code, 1);
  EXPECT_NE(second.err.find("port " + std::to_string(first.port())), std::string::npos) << second.err;
}

// Runs in a network namespace of its own (tests/tools/CMakeLists.txt): it
// turns IPv6 off on the namespace's loopback, as on a router without it.
TEST_F(UpdateServiceCliTest, without_ipv6_the_default_listens_on_ipv4_alone) {
  WriteFile("/proc/sys/net/ipv6/conf/lo/disable_ipv6", "1\n", 0644);
  // Reading the switch back shows that it took effect; otherwise the rest would run with IPv6 on
  // and prove nothing.
  ASSERT_EQ(ReadFile("/proc/sys/net/ipv6/conf/lo/disable_ipv6"), "1\n") << "not in a namespace of its own?";
  ServiceProcess service(dir_);
  WriteFile(service.config_path(), MinimalConfig(""));
  ASSERT_TRUE(service.Start()) << service.StderrText();
  EXPECT_EQ(HttpCode(Exchange(service.port(), "GET /checkip HTTP/1.0\r\n\r\n").raw), 200);
  // By default a missing ::1 is only noted in the log while IPv4 goes on serving.
  EXPECT_NE(ReadFile(service.log_path()).find("not listening on ::1"), std::string::npos)
      << ReadFile(service.log_path());
  EXPECT_EQ(service.Stop(), 0);

  // Asked for by name, an address the machine lacks fails the start.
  const ExitResult asked = RunServiceBinary(
      {"--config", service.config_path(), "--state", service.state_path(), "--port", "0", "--listen", "::1"}, "");
  EXPECT_EQ(asked.code, 1) << asked.err;
}

}  // namespace
