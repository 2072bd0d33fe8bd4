// SPDX-License-Identifier: GPL-2.0-or-later
// The real program with a dyndns2 provider in its profile, headless, in a
// private network namespace, against the reference service's TLS port with a
// throwaway certificate authority: what the provider receives, every answer
// and what the program does about it, the certificate checks, plain http
// only by hand, and a close during a handshake that never completes.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/tools/test_certificates.h"

namespace {

constexpr char kSecondName[] = "second.kivro.test";
const std::string kSetLine = std::string(kDemoName) + " set to 127.0.0.1.";

/// A stored success of a custom provider on the service's TLS port: the
/// first check comes at once and sends, as LastIP differs from lo's address.
std::vector<std::string> ProviderProfile(const std::string &ca_file, std::vector<std::string> more = {}) {
  std::vector<std::string> lines = CustomProviderLines(ca_file);
  lines.insert(lines.end(), {"Device=lo", "Proxy=N", "Nat=N", "Daemon=Y", "Retry=Y", "Interval=0", "LastUpdate=1",
                             "LastIP=10.1.2.3"});
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

class ProviderTest : public ::testing::Test {
 protected:
  /// The service with a certificate for names of the given validity on port
  /// 443 beside its plain ports; account_lines fix the demo account's answer.
  void StartService(const std::string &account_lines = "", const std::vector<std::string> &names = {"localhost"},
                    Validity validity = Validity::kCurrent) {
    const IssuedCertificate cert = authority_.Issue("service", names, validity);
    ASSERT_TRUE(service_.Start(kDemoPassword, account_lines,
                               std::string("[host ") + kSecondName + "]\naccount=demo\n" + host_lines_,
                               {"--tls-port", "443", "--tls-cert", cert.cert, "--tls-key", cert.key}))
        << ReadFile(box_.service() + "/service.err");
  }
  void WriteProfile(const std::vector<std::string> &lines) { WriteFile(box_.profile(), ProfileText(lines)); }
  std::map<std::string, std::string> Saved() const { return ReadIniGroup(box_.profile(), "kivro"); }
  bool Start() { return client_.Start("/HIDE", {}, 10); }
  /// The service's log lines of /nic/update.
  int Updates() const { return service_.CountLog("/nic/update"); }

  Sandbox box_;
  TempFolder certs_;
  TestAuthority authority_{certs_};
  std::string host_lines_;
  ReferenceService service_{box_};
  Client client_{box_};
};

TEST_F(ProviderTest, the_provider_sees_host_basic_auth_agent_names_and_myip_and_no_secret_in_the_url) {
  StartService();
  WriteProfile(ProviderProfile(authority_.ca_file(), {std::string("Group=") + kDemoName + "," + kSecondName}));
  ASSERT_TRUE(Start());
  const std::string second = std::string(kSecondName) + " set to 127.0.0.1.";
  ASSERT_TRUE(client_.WaitForStderr(second, Ms(10000))) << client_.Stderr();
  // One request for both names, its credentials in the Authorization header
  // alone, the URL holding only the names and the address.
  EXPECT_EQ(
      service_.CountLog(std::string("Host=\"localhost\" keys=\"hostname,myip\" user=\"demo\" pass=*** hostname=\"") +
                        kDemoName + "," + kSecondName + "\" myip=127.0.0.1 agent=\"Ovinta kivro/1.0.0\" -> " +
                        "\"good 127.0.0.1;good 127.0.0.1\""),
      1)
      << service_.Log();
  const std::string err = client_.Stderr();
  EXPECT_LT(err.find(kSetLine), err.find(second)) << "the lines follow the request's order:\n" << err;
  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();
  const auto saved = Saved();
  EXPECT_EQ(saved.at("LastIP"), "127.0.0.1");
  EXPECT_EQ(saved.at("Provider"), "custom");
  EXPECT_EQ(saved.at("Group"), std::string(kDemoName) + "," + kSecondName);
  EXPECT_EQ(saved.count("Password"), 0u);
  EXPECT_TRUE(FilesHolding(box_.ProgramFolders(), kDemoPassword).empty());
}

// A Server that is an IPv6 address, in brackets with a port or bare without
// one, as curl's users write it: the update goes to the service on ::1 over
// TLS, with the brackets in the URL and the Host header.
struct Ipv6ServerCase {
  const char *name;
  const char *server;  // the profile's Server
  const char *host;    // the Host header the service sees
};

class ProviderIpv6ServerTest : public ProviderTest, public ::testing::WithParamInterface<Ipv6ServerCase> {};

TEST_P(ProviderIpv6ServerTest, reaches_the_service_on_ipv6_loopback_over_tls) {
  StartService("", {"::1"});
  WriteProfile(ProviderProfile(authority_.ca_file(), {std::string("Server=") + GetParam().server}));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(client_.WaitForStderr(kSetLine, Ms(10000))) << client_.Stderr() << service_.Log();
  const std::string log = service_.Log();
  const std::size_t at = log.find(std::string("Host=\"") + GetParam().host + "\" keys=\"hostname,myip\"");
  ASSERT_NE(at, std::string::npos) << log;
  const std::size_t line = log.rfind('\n', at) + 1;  // 0 for the first line
  EXPECT_NE(log.substr(line, at - line).find("[::1]:"), std::string::npos) << "not from ::1: " << log;
  EXPECT_EQ(Updates(), 1) << log;
  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();
  EXPECT_EQ(Saved().at("Server"), GetParam().server) << "the user's text stays";
}

INSTANTIATE_TEST_SUITE_P(Forms, ProviderIpv6ServerTest,
                         ::testing::Values(Ipv6ServerCase{"bracketed_with_port", "[::1]:443", "[::1]:443"},
                                           Ipv6ServerCase{"bare", "::1", "[::1]"}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST_F(ProviderTest, two_names_with_two_answers_give_one_line_each_in_request_order) {
  host_lines_ = "answer=nohost\n";  // the second name's line
  StartService();
  WriteProfile(ProviderProfile(authority_.ca_file(), {std::string("Group=") + kDemoName + "," + kSecondName}));
  ASSERT_TRUE(Start());
  const std::string refused = std::string("The provider knows no host ") + kSecondName;
  ASSERT_TRUE(client_.WaitForStderr(refused, Ms(10000))) << client_.Stderr();
  const std::string err = client_.Stderr();
  EXPECT_NE(err.find(kSetLine), std::string::npos) << err;
  EXPECT_LT(err.find(kSetLine), err.find(refused)) << err;
  // A final answer for one name stops background updating for the request.
  EXPECT_EQ(client_.Stop(SIGTERM), 0);
  EXPECT_EQ(Saved().at("LastUpdate"), "0");
}

// Every answer the service can give: its line, and whether background
// updating stops (LastUpdate 0) or the check is tried again (LastUpdate kept,
// a next try named).
struct AnswerCase {
  const char *label;
  const char *answer;  // the account's answer= value
  const char *line;    // a part of the line
  bool retried;
};

class ProviderAnswerTest : public ProviderTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ProviderAnswerTest, each_answer_gives_its_line_and_stops_or_is_tried_again) {
  const AnswerCase &c = GetParam();
  StartService(std::string("answer=") + c.answer + "\n");
  WriteProfile(ProviderProfile(authority_.ca_file()));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(client_.WaitForStderr(c.line, Ms(10000))) << client_.Stderr();
  if (c.retried) {
    ASSERT_TRUE(client_.WaitForStderr("Next try at", Ms(10000))) << client_.Stderr();
  }
  EXPECT_EQ(Updates(), 1) << service_.Log();
  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();
  const auto saved = Saved();
  EXPECT_EQ(saved.at("LastUpdate") != "0", c.retried) << client_.Stderr();
  EXPECT_EQ(saved.at("LastIP"), "10.1.2.3") << "no address is recorded for a refusal";
  if (std::string(c.answer).starts_with("text:")) {
    const std::string error_file = ReadFile(box_.work() + "/kivro.err");
    EXPECT_NE(error_file.find("surprise"), std::string::npos) << error_file;
    EXPECT_EQ(error_file.find(kDemoPassword), std::string::npos) << error_file;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ProviderAnswerTest,
    ::testing::Values(
        AnswerCase{"badauth", "badauth", "refused the login or password while setting demo.kivro.test", false},
        AnswerCase{"not_donator", "!donator", "(!donator); background updating stops", false},
        AnswerCase{"notfqdn", "notfqdn", "demo.kivro.test is no fully qualified host name", false},
        AnswerCase{"nohost", "nohost", "knows no host demo.kivro.test", false},
        AnswerCase{"numhost", "numhost", "(numhost); background updating stops", false},
        AnswerCase{"abuse", "abuse", "blocked by the provider for abuse", false},
        AnswerCase{"badagent", "badagent", "The provider blocks this client (badagent)", false},
        AnswerCase{"http_401", "401", "refused to set demo.kivro.test to 127.0.0.1 (HTTP 401)", false},
        AnswerCase{"http_403", "403", "refused to set demo.kivro.test to 127.0.0.1 (HTTP 403)", false},
        AnswerCase{"unknown", "text:surprise", "Unknown answer setting demo.kivro.test to 127.0.0.1: 'surprise'",
                   false},
        AnswerCase{"dnserr", "dnserr", "DNS error setting demo.kivro.test to 127.0.0.1 (dnserr); tried again", true},
        AnswerCase{"server_trouble", "911", "(911); demo.kivro.test was not set", true},
        AnswerCase{"http_500", "500", "failed to set demo.kivro.test to 127.0.0.1 (HTTP 500); tried again", true},
        AnswerCase{"http_503", "503", "(HTTP 503); tried again in 30 minutes", true}),
    [](const auto &test) { return std::string(test.param.label); });

// With Retry off nothing tries the provider's trouble again, and its line
// says so instead of naming a next try.
TEST_F(ProviderTest, the_providers_trouble_with_retry_off_stops_and_says_so) {
  StartService("answer=dnserr\n");
  WriteProfile(ProviderProfile(authority_.ca_file(), {"Retry=N"}));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(
      client_.WaitForStderr("The provider could not set demo.kivro.test to 127.0.0.1 for now (dnserr); not "
                            "tried again, background updating stops.",
                            Ms(10000)))
      << client_.Stderr();
  EXPECT_EQ(client_.Stop(SIGTERM), 0);
  EXPECT_EQ(client_.Stderr().find("Next try"), std::string::npos) << client_.Stderr();
  EXPECT_EQ(Saved().at("LastUpdate"), "0");
}

TEST_F(ProviderTest, a_nochg_at_start_is_a_success_and_no_warning) {
  WriteFile(box_.service() + "/state.ini", std::string("[hosts]\n") + kDemoName + "=127.0.0.1\n");
  StartService();
  WriteProfile(ProviderProfile(authority_.ca_file()));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(client_.WaitForStderr(std::string(kDemoName) + " was already set to 127.0.0.1.", Ms(10000)))
      << client_.Stderr();
  EXPECT_EQ(client_.Stderr().find("providers may punish"), std::string::npos) << client_.Stderr();
  EXPECT_EQ(client_.Stop(SIGTERM), 0);
  EXPECT_EQ(Saved().at("LastIP"), "127.0.0.1");
}

// By the user's hand (SIGUSR1, the Update button), an update for an unchanged
// address is asked for: its nochg is no needless update.
TEST_F(ProviderTest, a_manual_update_on_a_first_start_sends_and_its_nochg_is_no_warning) {
  WriteFile(box_.service() + "/state.ini", std::string("[hosts]\n") + kDemoName + "=127.0.0.1\n");
  StartService();
  std::vector<std::string> first_start = ProviderProfile(authority_.ca_file());
  std::erase_if(first_start, [](const std::string &line) { return line.starts_with("Last"); });
  WriteProfile(first_start);
  ASSERT_TRUE(Start());
  const std::string already = std::string(kDemoName) + " was already set to 127.0.0.1.";
  for (int update = 1; update <= 2; ++update) {
    ASSERT_TRUE(client_.ManualUpdate([&] { return CountOf(client_.Stderr(), already) == std::size_t(update); }))
        << client_.Stderr();
  }
  EXPECT_EQ(Updates(), 2) << service_.Log();
  EXPECT_EQ(client_.Stderr().find("providers may punish"), std::string::npos) << client_.Stderr();
  EXPECT_EQ(client_.Stop(SIGTERM), 0);
  EXPECT_EQ(Saved().at("LastIP"), "127.0.0.1");
  EXPECT_NE(Saved().at("LastUpdate"), "0");
}

// A certificate the program cannot trust: the line says why, nothing reaches
// the provider's update, and it is a passing fault (a clock not yet set at
// boot makes "not yet valid" until it is).
struct CertificateCase {
  const char *label;
  std::vector<std::string> names;
  Validity validity;
  bool ca_file;  // the test authority as CaFile; else the system's store
  const char *line;
};

class ProviderCertificateTest : public ProviderTest, public ::testing::WithParamInterface<CertificateCase> {};

TEST_P(ProviderCertificateTest, is_refused_with_its_reason_and_tried_again) {
  const CertificateCase &c = GetParam();
  StartService("", c.names, c.validity);
  WriteProfile(ProviderProfile(c.ca_file ? authority_.ca_file() : ""));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(client_.WaitForStderr(c.line, Ms(10000))) << client_.Stderr();
  ASSERT_TRUE(client_.WaitForStderr("Next try at", Ms(10000))) << client_.Stderr();
  EXPECT_EQ(Updates(), 0) << service_.Log();
  EXPECT_EQ(client_.Stop(SIGTERM), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, ProviderCertificateTest,
    ::testing::Values(CertificateCase{"wrong_name",
                                      {"other.example"},
                                      Validity::kCurrent,
                                      true,
                                      "The certificate of localhost is for another name; nothing was sent"},
                      CertificateCase{"expired",
                                      {"localhost"},
                                      Validity::kExpired,
                                      true,
                                      "The certificate of localhost has expired; nothing was sent"},
                      CertificateCase{"not_yet_valid",
                                      {"localhost"},
                                      Validity::kNotYetValid,
                                      true,
                                      "The certificate of localhost is not valid yet"},
                      CertificateCase{"unknown_issuer",
                                      {"localhost"},
                                      Validity::kCurrent,
                                      false,
                                      "The certificate of localhost is of an unknown issuer; nothing was sent"}),
    [](const auto &test) { return std::string(test.param.label); });

TEST_F(ProviderTest, plain_http_carries_the_account_only_with_tls_n_and_warns_at_every_start) {
  StartService();
  // Tls on, but a server that speaks plain http: no handshake, nothing sent.
  WriteProfile(ProviderProfile(authority_.ca_file(), {"Server=localhost:80"}));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(client_.WaitForStderr("No TLS connection could be made with localhost:80", Ms(10000)))
      << client_.Stderr();
  EXPECT_EQ(Updates(), 0) << service_.Log();
  EXPECT_EQ(client_.Stop(SIGTERM), 0);

  // Tls=N by hand: sent in the clear, and said so at the start.
  WriteProfile(ProviderProfile(authority_.ca_file(), {"Server=localhost:80", "Tls=N"}));
  Client plain(box_, "plain");
  ASSERT_TRUE(plain.Start("/HIDE", {}, 10));
  ASSERT_TRUE(plain.WaitForStderr(kSetLine, Ms(10000))) << plain.Stderr();
  EXPECT_NE(plain.Stderr().find("Tls=N: the login and password for the provider go over the network in the clear"),
            std::string::npos)
      << plain.Stderr();
  EXPECT_EQ(service_.CountLog("user=\"demo\" pass=***"), 1) << service_.Log();
  EXPECT_EQ(plain.Stop(SIGTERM), 0);
  EXPECT_EQ(Saved().at("Tls"), "N");
}

TEST_F(ProviderTest, the_check_ip_page_gives_the_proxy_source_its_address) {
  StartService();
  WriteProfile(ProviderProfile(authority_.ca_file(), {"Proxy=Y", "CheckIp=https://localhost/checkip"}));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(client_.WaitForStderr(kSetLine, Ms(10000))) << client_.Stderr();
  EXPECT_GE(service_.CountLog("GET \"/checkip\" agent=\"Ovinta kivro/1.0.0\" -> 200 127.0.0.1"), 1) << service_.Log();
  EXPECT_EQ(client_.Stop(SIGTERM), 0);
}

TEST_F(ProviderTest, a_check_ip_page_that_cannot_be_reached_is_said_once_and_nothing_is_sent) {
  StartService();
  WriteProfile(ProviderProfile(authority_.ca_file(), {"Proxy=Y", "CheckIp=https://localhost:8444/checkip"}));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(client_.WaitForStderr(
      "the check-ip query for the Proxy and NAT sources failed: https://localhost:8444/checkip", Ms(10000)))
      << client_.Stderr();
  EXPECT_EQ(client_.Stop(SIGTERM), 0);
  EXPECT_EQ(CountOf(client_.Stderr(), "the check-ip query"), 1u) << client_.Stderr();
  EXPECT_EQ(client_.Stderr().find("of the update service"), std::string::npos) << client_.Stderr();
  EXPECT_EQ(Updates(), 0) << service_.Log();
}

TEST_F(ProviderTest, an_unknown_provider_sends_nothing_and_says_why) {
  StartService();
  WriteProfile(ProviderProfile(authority_.ca_file(), {"Provider=no-such-provider"}));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(client_.WaitForStderr(
      "The provider no-such-provider cannot be asked: the provider table knows no provider 'no-such-provider'",
      Ms(10000)))
      << client_.Stderr();
  EXPECT_EQ(client_.Stop(SIGTERM), 0);
  EXPECT_EQ(Updates(), 0) << service_.Log();
  EXPECT_EQ(Saved().at("Provider"), "no-such-provider") << "the user's text stays";
}

/// A listener on the namespace's port 443 that takes connections and never
/// says a word: a TLS handshake with it never completes.
int SilentPort443() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(443);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      listen(listener, 4) != 0) {
    ADD_FAILURE() << "no listener on port 443";
  }
  return listener;
}

/// True once a connection waits at listener.
bool Connected(int listener) {
  pollfd waiting{listener, POLLIN, 0};
  return poll(&waiting, 1, 0) == 1;
}

// A server that takes the connection but never answers the handshake: the
// close cuts it at once, long before the deadline.
TEST(ProviderCloseTest, a_close_during_a_handshake_that_never_completes_ends_at_once_with_exit_0) {
  const int listener = SilentPort443();
  Sandbox box;
  TempFolder certs;
  TestAuthority authority(certs);
  WriteFile(box.profile(), ProfileText(ProviderProfile(authority.ca_file(), {"Server=127.0.0.1"})));
  Client client(box);
  ASSERT_TRUE(client.Start("/HIDE", {}, 600));
  ASSERT_TRUE(WaitUntil([&] { return Connected(listener); }, Ms(20000))) << "no connection came: " << client.Stderr();
  EXPECT_EQ(client.Stop(SIGTERM, Ms(5000)), 0) << client.Stderr();
  close(listener);
}

// On a display the manual update runs on the window's thread, and its waits
// are the display's, which keep the window drawn: a close during its
// handshake ends the program at once all the same.
TEST(ProviderCloseTest, on_a_display_a_close_during_a_manual_updates_handshake_ends_at_once_with_exit_0) {
  const int listener = SilentPort443();
  Sandbox box;
  TempFolder certs;
  TestAuthority authority(certs);
  WriteFile(box.profile(), ProfileText(ProviderProfile(authority.ca_file(), {"Server=127.0.0.1", "Daemon=N"})));
  Client client(box);
  ASSERT_TRUE(client.Start("/HIDE", {"QT_QPA_PLATFORM=offscreen"}, 600));
  ASSERT_TRUE(client.ManualUpdate([&] { return Connected(listener); }, Ms(20000)))
      << "no connection came: " << client.Stderr();
  const std::string maps = ReadFile("/proc/" + std::to_string(client.pid()) + "/maps");
  EXPECT_NE(maps.find("kivro-pm-qt.so"), std::string::npos) << "the program runs without its display";
  EXPECT_EQ(client.Stop(SIGTERM, Ms(5000)), 0) << client.Stderr();
  close(listener);
}

}  // namespace
