// SPDX-License-Identifier: GPL-2.0-or-later
// The HTTPS module's tests: the reference service on HTTPS ports of its own
// with certificates of a throwaway authority, a listener that accepts and
// never speaks, and one GET through the module.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/https/https_client.h"
#include "tests/support/scoped_env.h"
#include "tests/tools/service_process.h"
#include "tests/tools/test_certificates.h"

/// The account of the services' config, and its host.
inline constexpr const char *kLogin = "dyn";
inline constexpr const char *kPassword = "dyn pass:word";
inline constexpr const char *kHostName = "a.example.org";
inline constexpr const char *kAgent = "kivro-test/1.0 test@example.org";

/// The reference service with one certificate on an HTTPS port (port 2) beside two plain ones.
class TlsService {
 public:
  /// Starts with the certificate and the extra arguments; false (the reason
  /// on its standard error) when it did not.
  bool Start(const IssuedCertificate &certificate, const std::vector<std::string> &extra = {});
  int tls_port() const { return process_.port(2); }
  int plain_port() const { return process_.port(0); }
  std::string Log() const;
  std::string StderrText() const { return process_.StderrText(); }
  int Stop() { return process_.Stop(); }

 private:
  TempFolder dir_{"https-service"};
  ServiceProcess process_{dir_};
};

/// What one GET came to.
struct GetResult {
  int outcome = -1;
  long status = 0;
  std::string body;
  std::string detail;
};

/// The fields of a GET a test varies; the rest as a provider's update sends them.
struct GetCase {
  std::string url;
  const char *login = kLogin;
  const char *password = kPassword;
  const char *ca_file = nullptr;
  const char *host = nullptr;
  int family = KIVRO_HTTPS_ANY_FAMILY;
  int allow_plain = 0;
  long timeout_ms = 30000;
  int closing_fd = -1;
  std::size_t body_size = 4096;
};

/// Runs one GET through HttpsGet.
GetResult Get(const GetCase &c);

/// A loopback listener that accepts connections and never says a word.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  int port() const { return port_; }
  /// Waits (guarded) until a peer has connected and sent its first bytes
  /// (a TLS client hello); true when it did.
  bool WaitForHello() { return WaitForBytes(""); }
  /// Waits (guarded) until the bytes a peer sent so far hold text; true when they did.
  bool WaitForBytes(const std::string &text);

 private:
  int listen_fd_ = -1;
  int peer_fd_ = -1;
  int port_ = 0;
};

/// The proxy variables curl reads, removed for a test so that the machine's
/// own proxy never takes the loopback's requests.
class NoProxyEnvironment {
 public:
  NoProxyEnvironment();

 private:
  std::vector<std::unique_ptr<ScopedEnv>> removed_;
};

/// A test of the module with one authority and the good certificate's service.
class HttpsTest : public ::testing::Test {
 protected:
  NoProxyEnvironment no_proxy_;
  void SetUp() override;
  std::string Url(const std::string &path, const std::string &host = "localhost") const;

  TempFolder certs_{"https-certs"};
  TestAuthority authority_{certs_};
  TlsService service_;
};
