// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel's network news: which rtnetlink messages matter, and the live
// watch in the test's own namespace, where `ip` changes a veth pair.
#include "platform/net/net_watch.h"

#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/net/net.h"
#include "tests/platform/net/address_message.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kGuard = std::chrono::seconds(10);

/// One message: a header and the payload record of type Payload.
template <typename Payload>
struct Message {
  nlmsghdr header;
  Payload payload;
};

template <typename Payload>
Message<Payload> Make(unsigned short type, const Payload &payload) {
  Message<Payload> m{};
  m.header.nlmsg_len = NLMSG_LENGTH(sizeof(Payload));
  m.header.nlmsg_type = type;
  m.payload = payload;
  return m;
}

ifaddrmsg Address(unsigned char family) {
  ifaddrmsg a{};
  a.ifa_family = family;
  a.ifa_prefixlen = 24;
  return a;
}

rtmsg Route(unsigned char family, unsigned char dst_len, unsigned char type) {
  rtmsg r{};
  r.rtm_family = family;
  r.rtm_dst_len = dst_len;
  r.rtm_type = type;
  r.rtm_table = RT_TABLE_MAIN;
  return r;
}

ifinfomsg Link(unsigned flags, unsigned change) {
  ifinfomsg l{};
  l.ifi_family = AF_UNSPEC;
  l.ifi_flags = flags;
  l.ifi_change = change;
  return l;
}

template <typename Payload>
bool Matters(unsigned short type, const Payload &payload) {
  const auto m = Make(type, payload);
  return net::IsNewsThatMatters(&m, m.header.nlmsg_len);
}

TEST(NetWatchNews, addresses_default_routes_and_links_coming_up_matter) {
  EXPECT_TRUE(Matters(RTM_NEWADDR, Address(AF_INET)));
  EXPECT_TRUE(Matters(RTM_DELADDR, Address(AF_INET)));
  EXPECT_FALSE(Matters(RTM_NEWADDR, Address(AF_INET6))) << "an IPv6 record without its address";
  EXPECT_TRUE(Matters(RTM_NEWROUTE, Route(AF_INET, 0, RTN_UNICAST))) << "a default route added";
  EXPECT_FALSE(Matters(RTM_NEWROUTE, Route(AF_INET, 24, RTN_UNICAST))) << "a prefix route";
  EXPECT_FALSE(Matters(RTM_NEWROUTE, Route(AF_INET, 32, RTN_LOCAL)));
  EXPECT_TRUE(Matters(RTM_NEWROUTE, Route(AF_INET6, 0, RTN_UNICAST))) << "an IPv6 default route added";
  EXPECT_FALSE(Matters(RTM_NEWROUTE, Route(AF_INET6, 64, RTN_UNICAST))) << "an IPv6 prefix route";
  EXPECT_FALSE(Matters(RTM_NEWROUTE, Route(AF_INET6, 0, RTN_UNREACHABLE)));
  EXPECT_FALSE(Matters(RTM_DELROUTE, Route(AF_INET6, 0, RTN_UNICAST)));
  EXPECT_FALSE(Matters(RTM_DELROUTE, Route(AF_INET, 0, RTN_UNICAST)));
  EXPECT_TRUE(Matters(RTM_NEWLINK, Link(IFF_UP, IFF_UP))) << "a link set up";
  EXPECT_TRUE(Matters(RTM_NEWLINK, Link(IFF_UP | IFF_RUNNING, IFF_RUNNING))) << "carrier came";
  EXPECT_FALSE(Matters(RTM_NEWLINK, Link(IFF_UP | IFF_RUNNING, 0))) << "nothing changed";
  EXPECT_FALSE(Matters(RTM_NEWLINK, Link(0, IFF_UP))) << "a link set down";
  EXPECT_FALSE(Matters(RTM_DELLINK, Link(IFF_UP, IFF_UP)));

  // A message shorter than it says, or than its record, is not read.
  auto cut = Make(RTM_NEWADDR, Address(AF_INET));
  EXPECT_FALSE(net::IsNewsThatMatters(&cut, sizeof(nlmsghdr)));
  cut.header.nlmsg_len = NLMSG_LENGTH(0);
  EXPECT_FALSE(net::IsNewsThatMatters(&cut, cut.header.nlmsg_len));
}

TEST(NetWatchNews, an_ipv6_address_matters_when_it_could_carry_the_record) {
  using testing_net::AddressMessage;
  const auto global = [](unsigned short type, std::uint32_t flags, std::uint32_t preferred = 0xFFFFFFFFu) {
    return AddressMessage(type, AF_INET6)
        .Record(RT_SCOPE_UNIVERSE, static_cast<unsigned char>(flags))
        .Address("2001:db8:1::10")
        .Flags(flags)
        .Lifetimes(preferred, 0xFFFFFFFFu);
  };
  const struct {
    const char *label;
    AddressMessage message;
    bool matters;
  } cases[] = {
      {"a global address added", global(RTM_NEWADDR, IFA_F_PERMANENT), true},
      {"a temporary address added", global(RTM_NEWADDR, IFA_F_TEMPORARY, 3600), true},
      {"a global address deprecated", global(RTM_NEWADDR, IFA_F_DEPRECATED, 0), true},
      {"a global address removed", global(RTM_DELADDR, IFA_F_PERMANENT), true},
      {"a deprecated address removed", global(RTM_DELADDR, IFA_F_DEPRECATED, 0), true},
      // Still in detection: the message that ends it is the news.
      {"a tentative address added", global(RTM_NEWADDR, IFA_F_TENTATIVE), false},
      {"a tentative address removed", global(RTM_DELADDR, IFA_F_TENTATIVE), false},
      {"detection failed", global(RTM_NEWADDR, IFA_F_TENTATIVE | IFA_F_DADFAILED), false},
      {"a link-local address",
       AddressMessage(RTM_NEWADDR, AF_INET6).Record(RT_SCOPE_LINK, IFA_F_PERMANENT).Address("fe80::1"), false},
      {"a unique-local address",
       AddressMessage(RTM_NEWADDR, AF_INET6).Record(RT_SCOPE_UNIVERSE, IFA_F_PERMANENT).Address("fd00::1"), false},
      {"a unique-local address removed",
       AddressMessage(RTM_DELADDR, AF_INET6).Record(RT_SCOPE_UNIVERSE, IFA_F_PERMANENT).Address("fd00::1"), false},
      {"the loopback's address",
       AddressMessage(RTM_NEWADDR, AF_INET6).Record(RT_SCOPE_HOST, IFA_F_PERMANENT).Address("::1"), false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(net::IsNewsThatMatters(c.message.data(), c.message.length()), c.matters) << c.label;
  }
}

// The callback's count, for the test to wait on.
struct Reports {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
};
// Never destroyed: the watch's thread may report while the process exits.
Reports &reports_ = *new Reports;

void CountReport() {
  std::lock_guard<std::mutex> hold(reports_.mutex);
  ++reports_.count;
  reports_.changed.notify_all();
}

/// Waits until the count reaches at least n; the count then.
int WaitForReports(int n) {
  std::unique_lock<std::mutex> hold(reports_.mutex);
  reports_.changed.wait_for(hold, kGuard, [&] { return reports_.count >= n; });
  return reports_.count;
}

int Shell(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

TEST(NetWatchLive, reports_a_change_within_two_seconds_and_a_burst_once) {
  Shell("ip link del lan0");
  ASSERT_EQ(Shell("ip link add lan0 type veth peer name lan1"), 0) << "cannot create a veth pair";
  ASSERT_TRUE(net::StartNetWatch(CountReport));
  EXPECT_FALSE(net::StartNetWatch(CountReport)) << "a second watch";

  // One address: reported, at the end of its (short) burst.
  const auto asked = Clock::now();
  ASSERT_EQ(Shell("ip addr add 10.88.0.1/24 dev lan0"), 0);
  ASSERT_EQ(WaitForReports(1), 1) << "no report of an added address";
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(2));

  // Fifty changes together are one report: the report that follows a single
  // later change is the second, not the fifty-first.
  std::string batch;
  for (int i = 1; i <= 50; ++i) batch += "address add 10.88.1." + std::to_string(i) + "/32 dev lan0\\n";
  ASSERT_EQ(std::system(("printf '" + batch + "' | ip -batch - >/dev/null 2>&1").c_str()), 0);
  ASSERT_GE(WaitForReports(2), 2);
  ASSERT_EQ(Shell("ip link set lan0 up"), 0);
  EXPECT_EQ(WaitForReports(3), 3);
  Shell("ip link del lan0");
}

TEST(NetWatchLive, reports_an_ipv6_prefix_change_deprecation_and_default_route) {
  Shell("ip link del lan0");
  ASSERT_EQ(Shell("ip link add lan0 type veth peer name lan1"), 0) << "cannot create a veth pair";
  ASSERT_EQ(Shell("ip link set lan1 up"), 0);
  ASSERT_EQ(Shell("ip link set lan0 up"), 0);
  ASSERT_TRUE(net::StartNetWatch(CountReport));
  ASSERT_EQ(Shell("ip -6 addr add 2001:db8:1::10/64 dev lan0 nodad"), 0);
  ASSERT_EQ(WaitForReports(1), 1) << "no report of an added global address";

  // The prefix changes: the old address goes, the new one comes, together.
  // One report, within the burst's bound.
  const auto asked = Clock::now();
  ASSERT_EQ(std::system("printf 'address del 2001:db8:1::10/64 dev lan0\\naddress add 2001:db8:2::10/64 dev lan0 "
                        "nodad\\n' | ip -6 -batch - >/dev/null 2>&1"),
            0);
  ASSERT_EQ(WaitForReports(2), 2) << "no report of the new prefix";
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(2));

  ASSERT_EQ(Shell("ip -6 addr change 2001:db8:2::10/64 dev lan0 preferred_lft 0"), 0);
  ASSERT_EQ(WaitForReports(3), 3) << "no report of the deprecated address";
  ASSERT_EQ(Shell("ip -6 route add default via 2001:db8:2::1 dev lan0"), 0);
  ASSERT_EQ(WaitForReports(4), 4) << "no report of the IPv6 default route";
  // An address that must pass detection first is news once it has.
  ASSERT_EQ(Shell("ip -6 addr add 2001:db8:3::10/64 dev lan0"), 0);
  EXPECT_EQ(WaitForReports(5), 5) << "no report of the address done with detection";
  Shell("ip link del lan0");
}

}  // namespace
