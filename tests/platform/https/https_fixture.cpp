// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/platform/https/https_fixture.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "tests/support/test_files.h"
#include "tests/support/wait_until.h"
#include "tools/update-service/password.h"

namespace {

std::string Config() {
  static const bool ready = InitPasswordHashing();
  (void)ready;
  const std::string hash = HashPassword(kPassword, HashCost::kMinimum).value_or("");
  return "[account dyn]\npassword_hash=" + hash + "\n[host " + kHostName +
         "]\naccount=dyn\n[account troubled]\npassword_hash=" + hash +
         "\nanswer=503\n[host troubled.example.org]\naccount=troubled\n";
}

}  // namespace

bool TlsService::Start(const IssuedCertificate &certificate, const std::vector<std::string> &extra) {
  WriteFile(process_.config_path(), Config());
  std::vector<std::string> args = {"--tls-port", "0", "--tls-cert", certificate.cert, "--tls-key", certificate.key};
  args.insert(args.end(), extra.begin(), extra.end());
  return process_.Start(args);
}

std::string TlsService::Log() const { return ReadFile(process_.log_path()); }

GetResult Get(const GetCase &c) {
  std::vector<char> body(c.body_size);
  KivroHttpsRequest request{};
  request.url = c.url.c_str();
  request.host = c.host;
  request.login = c.login;
  request.password = c.password;
  request.user_agent = kAgent;
  request.ca_file = c.ca_file;
  request.family = c.family;
  request.allow_plain = c.allow_plain;
  request.timeout_ms = c.timeout_ms;
  request.closing_fd = c.closing_fd;
  KivroHttpsAnswer answer{};
  answer.body = body.data();
  answer.body_size = body.size();
  GetResult result;
  result.outcome = HttpsGet(request, &answer);
  result.status = answer.status;
  result.body.assign(answer.body, answer.body_length);
  result.detail = answer.detail;
  return result;
}

SilentListener::SilentListener() {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof sa;
  if (bind(listen_fd_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || listen(listen_fd_, 8) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr *>(&sa), &length) != 0) {
    ADD_FAILURE() << "no silent listener";
    return;
  }
  port_ = ntohs(sa.sin_port);
}

SilentListener::~SilentListener() {
  if (peer_fd_ >= 0) close(peer_fd_);
  if (listen_fd_ >= 0) close(listen_fd_);
}

bool SilentListener::WaitForBytes(const std::string &text) {
  return WaitUntil(
      [&] {
        if (peer_fd_ < 0) {
          pollfd p{listen_fd_, POLLIN, 0};
          if (poll(&p, 1, 0) <= 0) return false;
          peer_fd_ = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
          if (peer_fd_ < 0) return false;
        }
        char seen[4096];
        const ssize_t got = recv(peer_fd_, seen, sizeof seen, MSG_PEEK | MSG_DONTWAIT);
        return got > 0 && std::string(seen, static_cast<std::size_t>(got)).find(text) != std::string::npos;
      },
      std::chrono::seconds(30));
}

NoProxyEnvironment::NoProxyEnvironment() {
  for (const char *name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    removed_.push_back(std::make_unique<ScopedEnv>(name, nullptr));
  }
}

void HttpsTest::SetUp() {
  ASSERT_TRUE(service_.Start(authority_.Issue("good", {"localhost", "127.0.0.1", "::1"}))) << service_.StderrText();
}

std::string HttpsTest::Url(const std::string &path, const std::string &host) const {
  return "https://" + host + ":" + std::to_string(service_.tls_port()) + path;
}
