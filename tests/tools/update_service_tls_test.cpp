// SPDX-License-Identifier: GPL-2.0-or-later
// The service's HTTPS ports: a certificate from a throwaway authority, the
// answers over TLS on both address families, and peers that never finish a
// handshake or speak no TLS at all.
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/support/percent_encoding.h"
#include "tests/support/test_files.h"
#include "tests/support/wait_until.h"
#include "tests/tools/service_fixture.h"
#include "tests/tools/test_certificates.h"

namespace {

// One request over TLS, the service's certificate checked against ca_file
// for the name "localhost". The whole answer, or the GnuTLS error's text.
std::string TlsExchange(int port, int family, const std::string &ca_file, const std::string &request) {
  // A negative descriptor ends the exchange before any GnuTLS object exists, so there is nothing
  // to free on this path.
  const int fd = ConnectLoopback(port, family);
  if (fd < 0) return "(no connection)";
  gnutls_certificate_credentials_t credentials = nullptr;
  gnutls_certificate_allocate_credentials(&credentials);
  // The throwaway authority's file is the one source of trust loaded here. The system's own
  // authorities are not added, so a certificate signed by one of them would fail the check.
  gnutls_certificate_set_x509_trust_file(credentials, ca_file.c_str(), GNUTLS_X509_FMT_PEM);
  gnutls_session_t session = nullptr;
  gnutls_init(&session, GNUTLS_CLIENT);
  gnutls_set_default_priority(session);
  gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials);
  // This makes the check part of the handshake: a chain that does not lead to ca_file, or a
  // certificate without this name, comes back as a handshake error. Without the call GnuTLS would
  // finish the handshake with an unverified peer. The name is fixed and not taken from the
  // address, so it also holds for ::1.
  gnutls_session_set_verify_cert(session, "localhost", 0);
  gnutls_transport_set_int(session, fd);
  // The limit is in milliseconds. A service that accepts and then says nothing gives an error
  // after 30 seconds instead of hanging the test.
  gnutls_handshake_set_timeout(session, 30000);
  std::string out;
  int result = 0;
  // A negative result that is not fatal, such as an interrupted call or a warning alert, only
  // means that the handshake must be called again. The loop ends on success or on a fatal error.
  do {
    result = gnutls_handshake(session);
  } while (result < 0 && gnutls_error_is_fatal(result) == 0);
  if (result < 0) {
    out = std::string("(handshake: ") + gnutls_strerror(result) + ")";
  } else {
    gnutls_record_send(session, request.data(), request.size());
    char chunk[4096];
    // Zero at the peer's close and a negative error both end the loop, and out keeps what came
    // before. The answer's length is not parsed, so the call returns only once the connection
    // ends.
    for (ssize_t got; (got = gnutls_record_recv(session, chunk, sizeof chunk)) > 0;) {
      out.append(chunk, static_cast<std::size_t>(got));
    }
  }
  // The session refers to the credentials, so it goes first. GnuTLS does not close a descriptor it
  // was handed, hence the close of fd.
  gnutls_deinit(session);
  gnutls_certificate_free_credentials(credentials);
  close(fd);
  return out;
}

// Seconds since the epoch with a fraction, the form in which the log's read= value is compared. At
// about 1.7e9 seconds a double still resolves less than a microsecond.
double RealtimeSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The read= value of the log's last line of path; -1 when that line has none.
double ReadTimeOf(const std::string &log, const std::string &path) {
  // The quotes are part of the search, so "/ip.php" does not match inside a longer path. A path
  // with no line at all gives -1 too.
  const std::size_t line = log.rfind("\"" + path + "\"");
  if (line == std::string::npos) return -1;
  // On the log's first line rfind gives npos, and npos + 1 wraps to 0, the start of the text.
  const std::size_t start = log.rfind('\n', line) + 1;
  const std::size_t field = log.find(" read=", start);
  // The search may run on into later lines. A field found behind the quoted path is therefore not
  // this line's own, and counts as none.
  if (field == std::string::npos || field > line) return -1;
  // The six characters of " read=" are skipped; stod stops at the first character that is not part
  // of the number.
  return std::stod(log.substr(field + 6));
}

class UpdateServiceTlsTest : public UpdateServiceTest {
 protected:
  void SetUp() override {
    WriteFile(service_.config_path(), StandardConfig());
    ASSERT_TRUE(service_.Start(
        {"--tls-port", "0", "--tls-cert", issued_.cert, "--tls-key", issued_.key, "--read-timeout", "1"}))
        << service_.StderrText();
  }
  // Ask again after a Restart: with --tls-port 0 the new process may listen on another port.
  int tls_port() const { return service_.port(2); }

  // Members are built in the order they are declared, and each of these three needs the one before
  // it. They exist before SetUp runs, which passes the issued files to the service.
  TempFolder certs_{"update-service-certs"};
  TestAuthority authority_{certs_};
  IssuedCertificate issued_ = authority_.Issue("service", {"localhost", "127.0.0.1", "::1"});
};

TEST_F(UpdateServiceTlsTest, answers_over_tls_on_both_families) {
  for (int family : {AF_INET, AF_INET6}) {
    SCOPED_TRACE(family == AF_INET ? "IPv4" : "IPv6");
    const std::string raw =
        TlsExchange(tls_port(), family, authority_.ca_file(), "GET /checkip HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(HttpCode(raw), 200) << raw;
    EXPECT_NE(Body(raw).find(family == AF_INET ? "Address: 127.0.0.1<" : "Address: ::1<"), std::string::npos) << raw;
  }
  const std::string update = TlsExchange(tls_port(), AF_INET, authority_.ca_file(),
                                         ClientRequest("/update.php?username=demo&pass=" + PercentEncoded(kDemoPass) +
                                                       "&host=home.example.org&ip=8.8.8.8"));
  EXPECT_EQ(StatusOf(update), 1) << update;
  // The plain ports stay plain.
  EXPECT_EQ(HttpCode(Send("GET /checkip HTTP/1.0\r\n\r\n").raw), 200);
}

TEST_F(UpdateServiceTlsTest, a_peer_that_never_finishes_the_handshake_is_dropped_in_time) {
  const int silent = ConnectLoopback(tls_port());
  ASSERT_GE(silent, 0);
  const int garbage = ConnectLoopback(tls_port());
  ASSERT_GE(garbage, 0);
  // MSG_NOSIGNAL turns a connection closed early into a failed assertion instead of a SIGPIPE that
  // would kill the test program.
  ASSERT_EQ(send(garbage, "GET / HTTP/1.0\r\n\r\n", 18, MSG_NOSIGNAL), 18);
  // Others are served while both hang about.
  EXPECT_EQ(HttpCode(TlsExchange(tls_port(), AF_INET, authority_.ca_file(), "GET /checkip HTTP/1.0\r\n\r\n")), 200);
  EXPECT_FALSE(ReadToClose(garbage, std::chrono::seconds(30)).timed_out);
  EXPECT_FALSE(ReadToClose(silent, std::chrono::seconds(30)).timed_out);
  close(silent);
  close(garbage);
  // The client can see its connection close before the log line is written, so the file is polled.
  EXPECT_TRUE(WaitUntil(
      [&] { return ReadFile(service_.log_path()).find("TLS handshake not complete in time") != std::string::npos; },
      std::chrono::seconds(30)));
  EXPECT_NE(ReadFile(service_.log_path()).find("TLS handshake failed"), std::string::npos);
}

// With --log-read-time a request's line names when its head was read whole,
// on the realtime clock (a benchmark sets it against a client's start stamp);
// over TLS, where no capture sees the request, as on the plain ports.
TEST_F(UpdateServiceTlsTest, the_read_time_is_logged_on_the_realtime_clock_only_when_asked) {
  EXPECT_EQ(HttpCode(Send("GET /checkip HTTP/1.0\r\n\r\n").raw), 200);
  EXPECT_EQ(ReadTimeOf(ReadFile(service_.log_path()), "/checkip"), -1) << ReadFile(service_.log_path());
  Restart({"--tls-port", "0", "--tls-cert", issued_.cert, "--tls-key", issued_.key, "--log-read-time"});
  const double before_tls = RealtimeSeconds();
  EXPECT_EQ(HttpCode(TlsExchange(tls_port(), AF_INET, authority_.ca_file(), "GET /checkip HTTP/1.0\r\n\r\n")), 200);
  const double after_tls = RealtimeSeconds();
  // A second path keeps the two requests apart in the log. Its read time must lie between
  // after_tls and after_plain, so each stamp bounds one request only where it should.
  EXPECT_EQ(HttpCode(Send("GET /ip.php HTTP/1.0\r\n\r\n").raw), 200);
  const double after_plain = RealtimeSeconds();
  const std::string log = ReadFile(service_.log_path());
  const double tls_read = ReadTimeOf(log, "/checkip");
  EXPECT_GE(tls_read, before_tls) << log;
  EXPECT_LE(tls_read, after_tls) << log;
  const double plain_read = ReadTimeOf(log, "/ip.php");
  EXPECT_GE(plain_read, after_tls) << log;
  EXPECT_LE(plain_read, after_plain) << log;
}

TEST_F(UpdateServiceTlsTest, refuses_to_start_without_a_usable_certificate) {
  // In the last case both files are well formed, but the key belongs to a freshly issued
  // certificate, so only comparing the two can reveal the mismatch.
  const std::vector<std::pair<const char *, std::vector<std::string>>> cases = {
      {"no certificate", {"--tls-port", "0"}},
      {"missing files", {"--tls-port", "0", "--tls-cert", certs_.File("none.pem"), "--tls-key", issued_.key}},
      {"key of another certificate",
       {"--tls-port", "0", "--tls-cert", issued_.cert, "--tls-key", authority_.Issue("other", {"x"}).key}},
  };
  for (const auto &[label, args] : cases) {
    SCOPED_TRACE(label);
    // The configuration is the one SetUp started a service with, which leaves the TLS arguments as
    // the reason to refuse.
    std::vector<std::string> all = {"--config", service_.config_path(), "--state", service_.state_path()};
    all.insert(all.end(), args.begin(), args.end());
    const ExitResult result = RunServiceBinary(all, "");
    EXPECT_EQ(result.code, 2) << result.err;
    EXPECT_NE(result.err.find("tls"), std::string::npos) << result.err;
  }
}

}  // namespace
