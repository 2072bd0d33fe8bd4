// SPDX-License-Identifier: GPL-2.0-or-later
// The visible IPv6 address: a check-ip query asked over IPv6 only, by a name
// that has both an A and an AAAA record, in the test's own namespace where
// the hosts file is the test's.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/platform/https/https_fixture.h"
#include "tests/support/hosts_file.h"
#include "tests/support/wait_until.h"

namespace {

// The service's certificate names a host of the tests' own (curl answers
// "localhost" itself, with both loopback addresses, whatever the hosts file says).
constexpr const char *kDualHost = "dual.kivro.test";

class HttpsFamily : public HttpsTest {
 protected:
  void SetUp() override { ASSERT_TRUE(service_.Start(authority_.Issue("dual", {kDualHost}))) << service_.StderrText(); }
};

GetResult CheckIp(const std::string &url, const char *ca_file, int family) {
  return Get({.url = url, .login = nullptr, .ca_file = ca_file, .family = family});
}

TEST_F(HttpsFamily, a_name_of_both_families_is_asked_over_the_family_given) {
  if (!TestHostsFile::Available()) GTEST_SKIP() << "needs the test's own namespace";
  const std::string url = Url("/checkip", kDualHost);
  const char *ca = authority_.ca_file().c_str();
  TestHostsFile hosts;

  // An A record only: asked over IPv6, the name has no address to go to,
  // and the IPv4 address is never tried: the one query the service sees is
  // the one asked over IPv4.
  hosts.Set(std::string("127.0.0.1 ") + kDualHost + "\n");
  const GetResult v6 = CheckIp(url, ca, KIVRO_HTTPS_IPV6_ONLY);
  EXPECT_TRUE(v6.outcome == KIVRO_HTTPS_NO_SUCH_HOST || v6.outcome == KIVRO_HTTPS_CONNECT_FAILED)
      << v6.outcome << " " << v6.detail;
  ASSERT_EQ(CheckIp(url, ca, KIVRO_HTTPS_IPV4_ONLY).outcome, KIVRO_HTTPS_OK);
  const auto queries = [&] {
    const std::string log = service_.Log();
    int n = 0;
    for (std::size_t at = log.find("\"/checkip\""); at != std::string::npos; at = log.find("\"/checkip\"", at + 1)) ++n;
    return n;
  };
  ASSERT_TRUE(WaitUntil([&] { return queries() >= 1; }, std::chrono::seconds(30))) << service_.Log();
  EXPECT_EQ(queries(), 1) << service_.Log();

  // Both, the A record first.
  hosts.Set(std::string("127.0.0.1 ") + kDualHost + "\n::1 " + kDualHost + "\n");
  const struct {
    int family;
    const char *address;
  } cases[] = {
      {KIVRO_HTTPS_IPV6_ONLY, "::1"},
      {KIVRO_HTTPS_IPV4_ONLY, "127.0.0.1"},
      {KIVRO_HTTPS_IPV6_ONLY, "::1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("family " + std::to_string(c.family));
    const GetResult got = CheckIp(url, ca, c.family);
    ASSERT_EQ(got.outcome, KIVRO_HTTPS_OK) << got.detail;
    EXPECT_NE(got.body.find(std::string("Current IP Address: ") + c.address + "<"), std::string::npos) << got.body;
  }
}

}  // namespace
