// SPDX-License-Identifier: GPL-2.0-or-later
// One GET through the module against the reference service's HTTPS port:
// what reaches the service, the answers that pass through, and every check
// that refuses a certificate or a plain connection, each with its reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <string>

#include "tests/platform/https/https_fixture.h"
#include "tests/support/wait_until.h"

namespace {

const std::string kUpdate = std::string("/nic/update?hostname=") + kHostName + "&myip=192.0.2.1";

// The service's log line of the one "/nic/update" it saw, empty when none.
std::string UpdateLine(const std::string &log) {
  const std::size_t at = log.find("\"/nic/update\"");
  return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}

TEST_F(HttpsTest, a_good_get_sends_what_the_caller_gave) {
  const GetResult got = Get({.url = Url(kUpdate), .ca_file = authority_.ca_file().c_str()});
  ASSERT_EQ(got.outcome, KIVRO_HTTPS_OK) << got.detail;
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "good 192.0.2.1\n");
  EXPECT_EQ(got.detail, "");
  const std::string line = UpdateLine(service_.Log());
  for (const std::string &part : {"Host=\"localhost:" + std::to_string(service_.tls_port()) + "\"",
                                  std::string("keys=\"hostname,myip\""), std::string("user=\"dyn\" pass=***"),
                                  std::string("agent=\"") + kAgent + "\"", std::string("-> \"good 192.0.2.1\"")}) {
    EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
  }
  EXPECT_EQ(service_.Log().find(kPassword), std::string::npos);
}

TEST_F(HttpsTest, the_host_header_and_the_status_come_as_given) {
  const GetResult hosted =
      Get({.url = Url(kUpdate), .ca_file = authority_.ca_file().c_str(), .host = "members.example.org"});
  EXPECT_EQ(hosted.outcome, KIVRO_HTTPS_OK) << hosted.detail;
  EXPECT_NE(UpdateLine(service_.Log()).find("Host=\"members.example.org\""), std::string::npos) << service_.Log();

  const GetResult troubled = Get({.url = Url("/nic/update?hostname=troubled.example.org"),
                                  .login = "troubled",
                                  .ca_file = authority_.ca_file().c_str()});
  EXPECT_EQ(troubled.outcome, KIVRO_HTTPS_OK) << troubled.detail;
  EXPECT_EQ(troubled.status, 503);
}

TEST_F(HttpsTest, the_check_ip_query_asks_over_the_family_given) {
  const struct {
    const char *host;
    int family;
    int outcome;
    const char *address;
  } cases[] = {
      {"127.0.0.1", KIVRO_HTTPS_IPV4_ONLY, KIVRO_HTTPS_OK, "127.0.0.1"},
      {"[::1]", KIVRO_HTTPS_IPV6_ONLY, KIVRO_HTTPS_OK, "::1"},
      {"[::1]", KIVRO_HTTPS_ANY_FAMILY, KIVRO_HTTPS_OK, "::1"},
      // An address of the other family is never tried.
      {"[::1]", KIVRO_HTTPS_IPV4_ONLY, KIVRO_HTTPS_CONNECT_FAILED, nullptr},
      {"127.0.0.1", KIVRO_HTTPS_IPV6_ONLY, KIVRO_HTTPS_CONNECT_FAILED, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.host) + " family " + std::to_string(c.family));
    const GetResult got = Get({.url = Url("/checkip", c.host),
                               .login = nullptr,
                               .ca_file = authority_.ca_file().c_str(),
                               .family = c.family});
    EXPECT_EQ(got.outcome, c.outcome) << got.detail;
    if (c.address != nullptr) {
      EXPECT_NE(got.body.find(std::string("Current IP Address: ") + c.address + "<"), std::string::npos) << got.body;
    }
  }
}

TEST_F(HttpsTest, a_refused_certificate_says_why_and_nothing_is_sent) {
  TestAuthority stranger(certs_, "stranger");
  const struct Case {
    const char *label;
    IssuedCertificate certificate;
    const char *ca_file;
    int outcome;
  } cases[] = {
      {"wrong name", authority_.Issue("wrong-name", {"update.example.org"}), authority_.ca_file().c_str(),
       KIVRO_HTTPS_CERT_WRONG_NAME},
      {"expired", authority_.Issue("expired", {"localhost"}, Validity::kExpired), authority_.ca_file().c_str(),
       KIVRO_HTTPS_CERT_EXPIRED},
      {"not yet valid", authority_.Issue("not-yet", {"localhost"}, Validity::kNotYetValid),
       authority_.ca_file().c_str(), KIVRO_HTTPS_CERT_NOT_YET_VALID},
      {"unknown issuer: the system's store", authority_.Issue("unknown", {"localhost"}), nullptr,
       KIVRO_HTTPS_CERT_UNKNOWN_ISSUER},
      {"unknown issuer: another CA file", authority_.Issue("other-ca", {"localhost"}), stranger.ca_file().c_str(),
       KIVRO_HTTPS_CERT_UNKNOWN_ISSUER},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    TlsService refused;
    ASSERT_TRUE(refused.Start(c.certificate)) << refused.StderrText();
    const GetResult got =
        Get({.url = "https://localhost:" + std::to_string(refused.tls_port()) + kUpdate, .ca_file = c.ca_file});
    EXPECT_EQ(got.outcome, c.outcome) << HttpsOutcomeName(got.outcome) << ": " << got.detail;
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.body, "");
    EXPECT_NE(got.detail, "");
    EXPECT_EQ(refused.Stop(), 0);
    EXPECT_EQ(UpdateLine(refused.Log()), "") << "the request was sent after a failed check";
  }
}

TEST_F(HttpsTest, a_service_that_offers_less_than_tls_1_2_is_refused) {
  TlsService old;
  ASSERT_TRUE(old.Start(authority_.Issue("old", {"localhost"}), {"--tls-priority", "NORMAL:-VERS-ALL:+VERS-TLS1.1"}))
      << old.StderrText();
  const GetResult got = Get({.url = "https://localhost:" + std::to_string(old.tls_port()) + kUpdate,
                             .ca_file = authority_.ca_file().c_str()});
  EXPECT_EQ(got.outcome, KIVRO_HTTPS_TLS_FAILED) << HttpsOutcomeName(got.outcome) << ": " << got.detail;
  EXPECT_TRUE(
      WaitUntil([&] { return old.Log().find("TLS handshake failed") != std::string::npos; }, std::chrono::seconds(30)))
      << old.Log();
  EXPECT_EQ(old.Stop(), 0);
  EXPECT_EQ(UpdateLine(old.Log()), "");
}

TEST_F(HttpsTest, credentials_go_over_plain_http_only_when_allowed) {
  const std::string plain = "http://127.0.0.1:" + std::to_string(service_.plain_port());
  const GetResult refused = Get({.url = plain + kUpdate});
  EXPECT_EQ(refused.outcome, KIVRO_HTTPS_PLAIN_REFUSED);
  EXPECT_EQ(refused.status, 0);
  // Credentials written into the URL count as well.
  const std::string with_userinfo = "http://dyn:secret@127.0.0.1:" + std::to_string(service_.plain_port()) + kUpdate;
  EXPECT_EQ(Get({.url = with_userinfo, .login = nullptr}).outcome, KIVRO_HTTPS_PLAIN_REFUSED);
  EXPECT_EQ(UpdateLine(service_.Log()), "") << "credentials went out in the clear";

  const GetResult allowed = Get({.url = plain + kUpdate, .allow_plain = 1});
  EXPECT_EQ(allowed.outcome, KIVRO_HTTPS_OK) << allowed.detail;
  EXPECT_EQ(allowed.body, "good 192.0.2.1\n");
  // Without credentials there is nothing to protect.
  const GetResult check_ip = Get({.url = plain + "/checkip", .login = nullptr});
  EXPECT_EQ(check_ip.outcome, KIVRO_HTTPS_OK) << check_ip.detail;
}

TEST_F(HttpsTest, a_body_longer_than_the_buffer_is_cut_and_said) {
  const GetResult got =
      Get({.url = Url("/checkip"), .login = nullptr, .ca_file = authority_.ca_file().c_str(), .body_size = 16});
  EXPECT_EQ(got.outcome, KIVRO_HTTPS_BODY_TOO_LONG);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "<html><head><ti");
}

TEST_F(HttpsTest, requests_that_cannot_be_sent_are_refused_before_any_connection) {
  const std::string ca = authority_.ca_file();
  const struct {
    const char *label;
    GetCase get;
    int outcome;
  } cases[] = {
      {"not a URL", {.url = "no url at all", .ca_file = ca.c_str()}, KIVRO_HTTPS_BAD_REQUEST},
      {"another scheme", {.url = "ftp://localhost/x", .ca_file = ca.c_str()}, KIVRO_HTTPS_BAD_REQUEST},
      {"a header split",
       {.url = Url(kUpdate), .ca_file = ca.c_str(), .host = "a\r\nX-Evil: 1"},
       KIVRO_HTTPS_BAD_REQUEST},
      {"a CA file that is not there",
       {.url = Url(kUpdate), .ca_file = "/nonexistent/ca.pem"},
       KIVRO_HTTPS_CA_FILE_UNUSABLE},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const GetResult got = Get(c.get);
    EXPECT_EQ(got.outcome, c.outcome) << got.detail;
    EXPECT_NE(got.detail, "");
  }
  EXPECT_EQ(UpdateLine(service_.Log()), "");
}

TEST_F(HttpsTest, https_proxy_and_no_proxy_work_as_curl_users_expect) {
  SilentListener proxy;
  int cut[2];
  ASSERT_EQ(pipe(cut), 0);
  const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
  ScopedEnv https_proxy("HTTPS_PROXY", proxy_url.c_str());
  auto through_proxy = std::async(std::launch::async, [&] {
    return Get({.url = Url(kUpdate), .ca_file = authority_.ca_file().c_str(), .closing_fd = cut[0]});
  });
  // The proxy is asked for a tunnel: the request and its credentials stay inside TLS.
  EXPECT_TRUE(proxy.WaitForBytes("CONNECT localhost:" + std::to_string(service_.tls_port()) + " HTTP/1.1\r\n"));
  ASSERT_EQ(write(cut[1], "x", 1), 1);
  EXPECT_EQ(through_proxy.get().outcome, KIVRO_HTTPS_CLOSING);
  close(cut[0]);
  close(cut[1]);
  EXPECT_EQ(UpdateLine(service_.Log()), "");

  ScopedEnv no_proxy("NO_PROXY", "localhost");
  const GetResult direct = Get({.url = Url(kUpdate), .ca_file = authority_.ca_file().c_str()});
  EXPECT_EQ(direct.outcome, KIVRO_HTTPS_OK) << direct.detail;
  EXPECT_NE(UpdateLine(service_.Log()), "");
}

TEST_F(HttpsTest, a_port_nobody_listens_on_is_a_failed_connection) {
  const int port = service_.tls_port();
  ASSERT_EQ(service_.Stop(), 0);
  const GetResult got = Get({.url = "https://127.0.0.1:" + std::to_string(port) + "/checkip",
                             .login = nullptr,
                             .ca_file = authority_.ca_file().c_str()});
  EXPECT_EQ(got.outcome, KIVRO_HTTPS_CONNECT_FAILED) << got.detail;
}

}  // namespace
