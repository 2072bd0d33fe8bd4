// SPDX-License-Identifier: GPL-2.0-or-later
// The real program with IPv6 on at a dyndns2 provider, headless, in a
// private network namespace: the Local source on a veth interface lan0 that
// carries an IPv4 address and IPv6 addresses of every kind, the Proxy source
// through the reference service's check-ip page over IPv6 (::1). What the
// provider receives in each of its forms, the update that a new prefix makes,
// temporary addresses, the suffix, and IPv6 failing while IPv4 works.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/tools/test_certificates.h"

namespace {

/// Runs a shell command quietly; its exit status.
int Shell(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

/// What a shell command printed.
std::string ShellOutput(const std::string &command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 256> chunk;
  while (fgets(chunk.data(), chunk.size(), pipe.get()) != nullptr) out += chunk.data();
  return out;
}

/// A usable temporary address of lan0 under prefix ("2001:db8:1:"), or "".
std::string Temporary(const std::string &prefix) {
  const std::string shown = ShellOutput("ip -6 -o addr show dev lan0 temporary -tentative -deprecated");
  const std::size_t at = shown.find("inet6 " + prefix);
  if (at == std::string::npos) return "";
  const std::size_t start = at + 6;
  return shown.substr(start, shown.find('/', start) - start);
}

constexpr char kV4[] = "10.9.0.1";
constexpr char kStable[] = "2001:db8:1::10";

/// The service's log text of one update request's names and addresses.
std::string Request(const std::string &keys, const std::string &myip) {
  return "keys=\"" + keys + "\" user=\"demo\" pass=*** hostname=\"" + kDemoName + "\" myip=" + myip + " ";
}

class DualStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Shell("ip link del lan0");
    ASSERT_EQ(Shell("ip link add lan0 type veth peer name lan1"), 0) << "cannot create a veth pair";
    ASSERT_EQ(Shell("ip link set lan1 up"), 0);
    ASSERT_EQ(Shell("ip link set lan0 up"), 0);
    ASSERT_EQ(Shell(std::string("ip addr add ") + kV4 + "/24 dev lan0"), 0);
    const IssuedCertificate cert = authority_.Issue("service", {"localhost", "::1"});
    ASSERT_TRUE(
        service_.Start(kDemoPassword, "", "", {"--tls-port", "443", "--tls-cert", cert.cert, "--tls-key", cert.key}))
        << ReadFile(box_.service() + "/service.err");
  }
  void TearDown() override { Shell("ip link del lan0"); }

  /// A custom provider on the service's TLS port, the Local source on lan0
  /// with IPv6=Y, and a stored success: the first check comes at once.
  void WriteProfile(const std::vector<std::string> &more) {
    std::vector<std::string> lines = CustomProviderLines(authority_.ca_file());
    lines.insert(lines.end(), {"Device=lan0", "Proxy=N", "Nat=N", "Daemon=Y", "Retry=Y", "Interval=0", "LastUpdate=1",
                               "LastIP=10.1.2.3", "IPv6=Y"});
    for (const std::string &line : more) {
      const std::string key = line.substr(0, line.find('=') + 1);
      std::erase_if(lines, [&key](const std::string &old) { return old.starts_with(key); });
      lines.push_back(line);
    }
    WriteFile(box_.profile(), ProfileText(lines));
  }
  std::map<std::string, std::string> Saved() const { return ReadIniGroup(box_.profile(), "kivro"); }
  bool Start() { return client_.Start("/HIDE", {}, 10); }
  int Updates() const { return service_.CountLog("/nic/update"); }
  /// Waits for the service's log to hold text.
  bool WaitForRequest(const std::string &text) const {
    return WaitUntil([&] { return service_.CountLog(text) > 0; }, Ms(20000));
  }
  /// Waits for the line of a success that set the name to addresses: the
  /// program has recorded it by then.
  bool WaitForSet(const std::string &addresses) const {
    return client_.WaitForStderr(std::string(kDemoName) + " set to " + addresses + ".", Ms(20000));
  }

  Sandbox box_;
  TempFolder certs_;
  TestAuthority authority_{certs_};
  ReferenceService service_{box_};
  Client client_{box_};
};

// Each form a provider takes the two addresses in, and IPv6=only in each:
// the request's keys and addresses as the provider reads them, the line and
// what is recorded.
struct FormCase {
  const char *label;
  std::vector<std::string> profile;
  const char *keys;
  std::string myip;  // as the service reads the request's addresses
  const char *line;
  const char *last_ip;  // LastIP saved
};

class DualStackFormTest : public DualStackTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(DualStackFormTest, one_request_carries_the_addresses_in_the_providers_form) {
  const FormCase &c = GetParam();
  ASSERT_EQ(Shell(std::string("ip -6 addr add ") + kStable + "/64 dev lan0 nodad"), 0);
  WriteProfile(c.profile);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(client_.WaitForStderr(c.line, Ms(10000))) << client_.Stderr() << service_.Log();
  EXPECT_EQ(service_.CountLog(Request(c.keys, c.myip)), 1) << service_.Log();
  EXPECT_EQ(Updates(), 1) << service_.Log();
  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();
  const auto saved = Saved();
  EXPECT_EQ(saved.at("LastIP6"), kStable);
  EXPECT_EQ(saved.at("LastIP"), c.last_ip);
}

INSTANTIATE_TEST_SUITE_P(Forms, DualStackFormTest,
                         ::testing::Values(FormCase{"pair",
                                                    {},
                                                    "hostname,myip",
                                                    "10.9.0.1,2001:db8:1::10",
                                                    "demo.kivro.test set to 10.9.0.1, 2001:db8:1::10.",
                                                    "10.9.0.1"},
                                           FormCase{"myipv6",
                                                    {"IPv6Query=myipv6"},
                                                    "hostname,myip,myipv6",
                                                    "10.9.0.1,2001:db8:1::10",
                                                    "demo.kivro.test set to 10.9.0.1, 2001:db8:1::10.",
                                                    "10.9.0.1"},
                                           FormCase{"only_pair",
                                                    {"IPv6=only"},
                                                    "hostname,myip",
                                                    "2001:db8:1::10",
                                                    "demo.kivro.test set to 2001:db8:1::10.",
                                                    "10.1.2.3"},
                                           FormCase{"only_myipv6",
                                                    {"IPv6=only", "IPv6Query=myipv6"},
                                                    "hostname,myipv6",
                                                    "2001:db8:1::10",
                                                    "demo.kivro.test set to 2001:db8:1::10.",
                                                    "10.1.2.3"}),
                         [](const auto &test) { return std::string(test.param.label); });

// The prefix changes overnight: the kernel's news brings a check, and one
// request sets both records, the address built from the new prefix where
// a suffix is set.
struct PrefixCase {
  const char *label;
  std::vector<std::string> profile;
  const char *before;
  const char *after;
};

class DualStackPrefixTest : public DualStackTest, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(DualStackPrefixTest, a_new_prefix_updates_both_records_in_one_request) {
  const PrefixCase &c = GetParam();
  ASSERT_EQ(Shell("ip -6 addr add 2001:db8:1::10/64 dev lan0 nodad"), 0);
  WriteProfile(c.profile);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitForRequest(Request("hostname,myip", std::string(kV4) + "," + c.before))) << service_.Log();
  ASSERT_TRUE(client_.WaitForStderr(std::string(kDemoName) + " set to", Ms(10000))) << client_.Stderr();
  // The new prefix comes before the old one goes, as a router announces it.
  ASSERT_EQ(Shell("ip -6 addr add 2001:db8:77::10/64 dev lan0 nodad"), 0);
  ASSERT_EQ(Shell("ip -6 addr del 2001:db8:1::10/64 dev lan0"), 0);
  ASSERT_TRUE(WaitForRequest(Request("hostname,myip", std::string(kV4) + "," + c.after)))
      << service_.Log() << client_.Stderr();
  ASSERT_TRUE(WaitForSet(std::string(kV4) + ", " + c.after)) << client_.Stderr();
  EXPECT_EQ(Updates(), 2) << service_.Log();
  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();
  EXPECT_EQ(Saved().at("LastIP6"), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Prefixes, DualStackPrefixTest,
    ::testing::Values(PrefixCase{"own_address", {}, "2001:db8:1::10", "2001:db8:77::10"},
                      PrefixCase{"suffix", {"IPv6Suffix=::1234"}, "2001:db8:1::1234", "2001:db8:77::1234"}),
    [](const auto &test) { return std::string(test.param.label); });

// Temporary (privacy) addresses made by the kernel from a mngtmpaddr
// address: the record keeps the stable address however they rotate, unless
// IPv6Temporary=Y asks for one.
class DualStackTemporaryTest : public DualStackTest {
 protected:
  /// lan0 with the stable address and its first temporary one.
  void MakeTemporary() {
    ASSERT_EQ(Shell("sysctl -w net.ipv6.conf.lan0.use_tempaddr=2"), 0);
    ASSERT_EQ(Shell("sysctl -w net.ipv6.conf.lan0.accept_dad=0"), 0);
    ASSERT_EQ(Shell(std::string("ip -6 addr add ") + kStable + "/64 dev lan0 mngtmpaddr"), 0);
    ASSERT_TRUE(WaitUntil([&] { return !(temporary_ = Temporary("2001:db8:1:")).empty(); }, Ms(10000)))
        << "the kernel made no temporary address: " << ShellOutput("ip -6 addr show dev lan0");
  }
  std::string temporary_;
};

TEST_F(DualStackTemporaryTest, a_rotating_temporary_address_leaves_the_record_on_the_stable_one) {
  MakeTemporary();
  WriteProfile({});
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitForRequest(Request("hostname,myip", std::string(kV4) + "," + kStable))) << service_.Log();
  ASSERT_TRUE(WaitForSet(std::string(kV4) + ", " + kStable)) << client_.Stderr();
  const std::string already = std::string(kDemoName) + " was already set to 10.9.0.1, " + kStable + ".";
  const std::size_t checks_before = CountOf(client_.Stderr(), already);

  // The temporary address goes and the kernel makes a new one: news, and a
  // check that finds nothing to send.
  ASSERT_EQ(Shell("ip -6 addr del " + temporary_ + "/64 dev lan0"), 0);
  ASSERT_EQ(Shell(std::string("ip -6 addr change ") + kStable + "/64 dev lan0 mngtmpaddr"), 0);
  std::string rotated;
  ASSERT_TRUE(WaitUntil([&] { return !(rotated = Temporary("2001:db8:1:")).empty(); }, Ms(10000)))
      << ShellOutput("ip -6 addr show dev lan0");
  ASSERT_NE(rotated, temporary_);
  ASSERT_TRUE(WaitUntil([&] { return CountOf(client_.Stderr(), already) > checks_before; }, Ms(20000)))
      << client_.Stderr();
  EXPECT_EQ(Updates(), 1) << "the rotation sent nothing\n" << service_.Log();
  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();
  EXPECT_EQ(Saved().at("LastIP6"), kStable);
}

TEST_F(DualStackTemporaryTest, ipv6_temporary_y_registers_the_temporary_address) {
  MakeTemporary();
  WriteProfile({"IPv6Temporary=Y"});
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitForRequest(Request("hostname,myip", std::string(kV4) + "," + temporary_)))
      << service_.Log() << ShellOutput("ip -6 addr show dev lan0");
  ASSERT_TRUE(WaitForSet(std::string(kV4) + ", " + temporary_)) << client_.Stderr();
  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();
  EXPECT_EQ(Saved().at("LastIP6"), temporary_);
}

// No IPv6 address of lan0 qualifies: with IPv6=Y the A record is updated
// alone and the line says why the AAAA record is not; with IPv6=only it is
// the check's fault. Either way a passing fault, tried again.
struct FaultCase {
  const char *label;
  const char *mode;
  int updates;
  const char *line;
  const char *last_ip;
};

class DualStackFaultTest : public DualStackTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DualStackFaultTest, no_qualifying_ipv6_address_is_a_passing_fault_that_names_each_refusal) {
  const FaultCase &c = GetParam();
  ASSERT_EQ(Shell("ip -6 addr add fd00:1::1/64 dev lan0 nodad"), 0);
  ASSERT_EQ(Shell("ip -6 addr add 2001:db8:3::1/64 dev lan0 nodad preferred_lft 0 valid_lft forever"), 0);
  WriteProfile({std::string("IPv6=") + c.mode});
  ASSERT_TRUE(Start());
  ASSERT_TRUE(client_.WaitForStderr(c.line, Ms(10000))) << client_.Stderr();
  const std::string err = client_.Stderr();
  EXPECT_NE(err.find("fd00:1::1 (unique-local)"), std::string::npos) << err;
  EXPECT_NE(err.find("2001:db8:3::1 (deprecated)"), std::string::npos) << err;
  ASSERT_TRUE(client_.WaitForStderr("Next try at", Ms(10000))) << client_.Stderr();
  EXPECT_EQ(Updates(), c.updates) << service_.Log();
  if (c.updates == 1) {
    EXPECT_EQ(service_.CountLog(Request("hostname,myip", kV4)), 1) << service_.Log();
  }
  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();
  const auto saved = Saved();
  EXPECT_EQ(saved.at("LastIP"), c.last_ip);
  EXPECT_EQ(saved.count("LastIP6"), 0u);
  EXPECT_NE(saved.at("LastUpdate"), "0") << "background updating goes on";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DualStackFaultTest,
    ::testing::Values(FaultCase{"both", "Y", 1,
                                "IPv4 updated; IPv6 not: No IPv6 address of lan0 can carry the AAAA record: ",
                                "10.9.0.1"},
                      FaultCase{"only", "only", 0, "No IPv6 address of lan0 can carry the AAAA record: ", "10.1.2.3"}),
    [](const auto &test) { return std::string(test.param.label); });

// A provider that takes IPv6 in a request of its own (Hurricane Electric's
// form): a request per address, and later only the one whose address changed,
// so the other earns no needless nochg.
TEST_F(DualStackTest, a_provider_of_separate_requests_gets_one_per_address_and_later_only_the_changed_one) {
  ASSERT_EQ(Shell(std::string("ip -6 addr add ") + kStable + "/64 dev lan0 nodad"), 0);
  WriteProfile({"Provider=he"});
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitForSet(kStable)) << client_.Stderr() << service_.Log();
  const std::string err = client_.Stderr();
  const std::string v4_line = std::string(kDemoName) + " set to " + kV4 + ".";
  ASSERT_NE(err.find(v4_line), std::string::npos) << err;
  EXPECT_LT(err.find(v4_line), err.find(kStable)) << "the IPv4 request's line first:\n" << err;
  EXPECT_EQ(service_.CountLog(Request("hostname,myip", kV4)), 1) << service_.Log();
  EXPECT_EQ(service_.CountLog(Request("hostname,myip", kStable)), 1) << service_.Log();

  ASSERT_EQ(Shell("ip -6 addr add 2001:db8:77::10/64 dev lan0 nodad"), 0);
  ASSERT_EQ(Shell(std::string("ip -6 addr del ") + kStable + "/64 dev lan0"), 0);
  ASSERT_TRUE(WaitForSet("2001:db8:77::10")) << client_.Stderr() << service_.Log();
  EXPECT_EQ(Updates(), 3) << service_.Log();
  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();
  EXPECT_EQ(client_.Stderr().find("providers may punish"), std::string::npos) << client_.Stderr();
  const auto saved = Saved();
  EXPECT_EQ(saved.at("LastIP"), kV4);
  EXPECT_EQ(saved.at("LastIP6"), "2001:db8:77::10");
}

// A provider of the table that takes IPv4 only: IPv6=Y is said once and the
// request is the IPv4 one of today.
TEST_F(DualStackTest, a_provider_that_takes_ipv4_only_gets_todays_request_and_the_start_says_so) {
  ASSERT_EQ(Shell(std::string("ip -6 addr add ") + kStable + "/64 dev lan0 nodad"), 0);
  WriteProfile({"Provider=dyn"});
  ASSERT_TRUE(Start());
  ASSERT_TRUE(client_.WaitForStderr(std::string(kDemoName) + " set to 10.9.0.1.", Ms(10000))) << client_.Stderr();
  EXPECT_EQ(service_.CountLog(Request("hostname,myip", kV4)), 1) << service_.Log();
  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();
  EXPECT_EQ(CountOf(client_.Stderr(), "the provider dyn takes IPv4 only"), 1u) << client_.Stderr();
  EXPECT_EQ(Saved().count("LastIP6"), 0u);
}

// The Proxy source: the check-ip page asked over IPv6 sees the program at
// ::1, beside 127.0.0.1 over IPv4.
TEST_F(DualStackTest, the_check_ip_page_over_ipv6_gives_the_proxy_source_its_ipv6_address) {
  WriteProfile({"Proxy=Y", "CheckIp=https://localhost/checkip"});
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitForRequest(Request("hostname,myip", "127.0.0.1,::1"))) << service_.Log() << client_.Stderr();
  ASSERT_TRUE(WaitForSet("127.0.0.1, ::1")) << client_.Stderr();
  EXPECT_GE(service_.CountLog("GET \"/checkip\" agent=\"Ovinta kivro/1.0.0\" -> 200 ::1"), 1) << service_.Log();
  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();
  EXPECT_EQ(Saved().at("LastIP6"), "::1");
}

// IPv6=only with a check-ip page that IPv4 cannot reach: the failed IPv4
// query at start switches no source, and the AAAA record gets the page's
// IPv6 view alone.
TEST_F(DualStackTest, ipv6_only_keeps_the_proxy_source_where_ipv4_cannot_reach_the_page) {
  ASSERT_EQ(Shell(std::string("ip -6 addr add ") + kStable + "/64 dev lan0 nodad"), 0);
  WriteProfile({"IPv6=only", "Retry=N", "Proxy=Y", "CheckIp=https://[::1]/checkip"});
  ASSERT_TRUE(Start());
  ASSERT_TRUE(client_.WaitForStderr(std::string(kDemoName) + " set to ::1.", Ms(10000)))
      << client_.Stderr() << service_.Log();
  EXPECT_EQ(service_.CountLog(Request("hostname,myip", "::1")), 1) << service_.Log();
  EXPECT_EQ(Updates(), 1) << service_.Log();
  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();
  const auto saved = Saved();
  EXPECT_EQ(saved.at("LastIP6"), "::1");
  EXPECT_EQ(saved.at("Proxy"), "Y") << "the source stays";
}

}  // namespace
