// SPDX-License-Identifier: GPL-2.0-or-later
// The visible sources at a dyndns2 provider that stands where a real one
// does: the reference service in a network namespace of its own behind a
// router (ProviderBehindRouter), its check-ip page asked over IPv4 and over
// IPv6, so that it sees the program's global source addresses on lan0. The
// real program, headless, IPv6=Y, the custom provider over TLS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/provider_behind_router.h"
#include "tests/tools/test_certificates.h"

namespace {

/// Generous for a loaded machine, yet well below the minute of the
/// program's wake-up: a check seen within it came for the news.
constexpr Ms kGuard{20000};

/// The service's log text of one update request's names and addresses.
std::string Request(const std::string &myip) {
  return std::string("keys=\"hostname,myip\" user=\"demo\" pass=*** hostname=\"") + kDemoName + "\" myip=" + myip + " ";
}

/// The service's log text of a check-ip query answered with address.
std::string CheckIpSeen(const std::string &address) {
  return "GET \"/checkip\" agent=\"Ovinta kivro/1.0.0\" -> 200 " + address;
}

/// How the profile selects a visible source.
struct SourceCase {
  const char *label;
  std::vector<std::string> keys;
};

class VisibleSourceTest : public ::testing::TestWithParam<SourceCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(router_.ok()) << router_.error();
    const IssuedCertificate cert = authority_.Issue("provider", {kProviderHost});
    std::vector<std::string> args = {"--tls-port", "443", "--tls-cert", cert.cert, "--tls-key", cert.key};
    const std::vector<std::string> listen = router_.ListenArguments();
    args.insert(args.end(), listen.begin(), listen.end());
    ASSERT_TRUE(service_.Start(kDemoPassword, "", "", args)) << ReadFile(box_.service() + "/service.err");
  }

  /// The custom provider in its namespace, its page for the source, IPv6=Y,
  /// Device an interface the news does not come from, and a stored success
  /// an hour's interval ago: the first check comes at once, and after it
  /// only news explains another one.
  void WriteProfile() {
    std::vector<std::string> lines = CustomProviderLines(authority_.ca_file());
    std::erase_if(lines, [](const std::string &line) { return line.starts_with("Server="); });
    lines.insert(lines.end(),
                 {std::string("Server=") + kProviderHost, std::string("CheckIp=https://") + kProviderHost + "/checkip",
                  "Device=lo", "Daemon=Y", "Retry=Y", "Interval=4", "LastUpdate=1", "LastIP=10.1.2.3", "IPv6=Y"});
    lines.insert(lines.end(), GetParam().keys.begin(), GetParam().keys.end());
    WriteFile(box_.profile(), ProfileText(lines));
  }
  std::map<std::string, std::string> Saved() const { return ReadIniGroup(box_.profile(), "kivro"); }
  int Updates() const { return service_.CountLog("/nic/update"); }
  bool WaitForRequest(const std::string &myip) const {
    return WaitUntil([&] { return service_.CountLog(Request(myip)) > 0; }, kGuard);
  }
  /// Waits for the line of a success that set the name to addresses: the
  /// program has recorded it by then.
  bool WaitForSet(const std::string &addresses) const {
    return client_.WaitForStderr(std::string(kDemoName) + " set to " + addresses + ".", kGuard);
  }
  /// Starts the program and waits for its first update with the addresses
  /// lan0 has at first.
  void StartAndSeeFirstUpdate() {
    WriteProfile();
    ASSERT_TRUE(client_.Start("/HIDE", {}, 10));
    ASSERT_TRUE(WaitForRequest(std::string(kProgramV4) + "," + kProgramV6)) << service_.Log() << client_.Stderr();
    ASSERT_TRUE(WaitForSet(std::string(kProgramV4) + ", " + kProgramV6)) << client_.Stderr();
  }

  Sandbox box_;
  TempFolder certs_;
  TestAuthority authority_{certs_};
  ProviderBehindRouter router_;
  ReferenceService service_{box_, router_.Launcher()};
  Client client_{box_};
};

// The page sees the program's global addresses on the link, the IPv6 one
// over an IPv6 connection, and one request carries both.
TEST_P(VisibleSourceTest, the_check_ip_page_sees_the_programs_global_addresses_and_one_request_carries_both) {
  StartAndSeeFirstUpdate();
  EXPECT_GE(service_.CountLog(CheckIpSeen(kProgramV6)), 1) << service_.Log();
  EXPECT_GE(service_.CountLog(CheckIpSeen(kProgramV4)), 1) << service_.Log();
  EXPECT_EQ(service_.CountLog(CheckIpSeen(kProgramV4)) + service_.CountLog(CheckIpSeen(kProgramV6)),
            service_.CountLog("GET \"/checkip\""))
      << "the page sees no other address\n"
      << service_.Log();
  EXPECT_EQ(Updates(), 1) << service_.Log();
  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();
  const auto saved = Saved();
  EXPECT_EQ(saved.at("LastIP"), kProgramV4);
  EXPECT_EQ(saved.at("LastIP6"), kProgramV6);
  for (const std::string &key : GetParam().keys) {
    const std::size_t eq = key.find('=');
    EXPECT_EQ(saved.at(key.substr(0, eq)), key.substr(eq + 1)) << "the source stays";
  }
}

// The program's prefix and IPv4 address change in one burst on lan0, which
// is not Device: the news alone brings a check (the interval is an hour
// away), which asks the page anew in both families, though its IPv4 answer
// of the start is only seconds old, and one request sets both new addresses.
TEST_P(VisibleSourceTest, a_new_prefix_and_address_on_any_interface_bring_one_check_and_one_update) {
  StartAndSeeFirstUpdate();
  const int checks = service_.CountLog("GET \"/checkip\"");
  // As a router moves a network: the new addresses come, the old ones go.
  ASSERT_EQ(std::system("printf 'address add 2001:db8:2::10/64 dev lan0 nodad\\n"
                        "address del 2001:db8:1::10/64 dev lan0\\n"
                        "address add 192.0.2.20/24 dev lan0\\n"
                        "address del 192.0.2.10/24 dev lan0\\n' | ip -batch - >/dev/null 2>&1"),
            0);
  ASSERT_TRUE(WaitForRequest("192.0.2.20,2001:db8:2::10")) << service_.Log() << client_.Stderr();
  ASSERT_TRUE(WaitForSet("192.0.2.20, 2001:db8:2::10")) << client_.Stderr();
  EXPECT_EQ(service_.CountLog(CheckIpSeen("2001:db8:2::10")), 1) << service_.Log();
  EXPECT_EQ(service_.CountLog("GET \"/checkip\""), checks + 2) << "one check, each family once\n" << service_.Log();
  EXPECT_EQ(Updates(), 2) << service_.Log();
  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();
  const auto saved = Saved();
  EXPECT_EQ(saved.at("LastIP"), "192.0.2.20");
  EXPECT_EQ(saved.at("LastIP6"), "2001:db8:2::10");
}

// For a provider the Proxy and the NAT source both ask its check-ip page.
INSTANTIATE_TEST_SUITE_P(Sources, VisibleSourceTest,
                         ::testing::Values(SourceCase{"proxy", {"Proxy=Y"}}, SourceCase{"nat", {"Proxy=N", "Nat=Y"}}),
                         [](const auto &test) { return std::string(test.param.label); });

}  // namespace
