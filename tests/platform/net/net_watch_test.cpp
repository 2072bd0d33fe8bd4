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

TEST(NetWatchNews, only_ipv4_addresses_default_routes_and_links_coming_up_matter) {
  EXPECT_TRUE(Matters(RTM_NEWADDR, Address(AF_INET)));
  EXPECT_TRUE(Matters(RTM_DELADDR, Address(AF_INET)));
  EXPECT_FALSE(Matters(RTM_NEWADDR, Address(AF_INET6)));
  EXPECT_TRUE(Matters(RTM_NEWROUTE, Route(AF_INET, 0, RTN_UNICAST))) << "a default route added";
  EXPECT_FALSE(Matters(RTM_NEWROUTE, Route(AF_INET, 24, RTN_UNICAST))) << "a prefix route";
  EXPECT_FALSE(Matters(RTM_NEWROUTE, Route(AF_INET, 32, RTN_LOCAL)));
  EXPECT_FALSE(Matters(RTM_NEWROUTE, Route(AF_INET6, 0, RTN_UNICAST)));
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

}  // namespace
