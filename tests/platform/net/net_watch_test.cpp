// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel's network news: which rtnetlink messages matter, and the live
// watch in the test's own namespace, where `ip` changes a veth pair.
#include "platform/net/net_watch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/ipv6_candidate.h"
#include "platform/net/net.h"
#include "tests/platform/net/address_message.h"
#include "tests/support/wait_until.h"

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

// ---- What the kernel itself says --------------------------------------------

/// A second listener on the watch's groups: it reads every message the
/// watch reads, so a test knows what the kernel sent for a change and how
/// many messages the watch has had to judge by then.
class NewsMonitor {
 public:
  NewsMonitor() {
    fd_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_IFADDR | RTMGRP_IPV6_ROUTE | RTMGRP_LINK;
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0;
  }
  ~NewsMonitor() {
    if (fd_ >= 0) close(fd_);
  }
  NewsMonitor(const NewsMonitor &) = delete;
  NewsMonitor &operator=(const NewsMonitor &) = delete;

  bool bound() const { return bound_; }
  /// How many messages have come so far.
  unsigned count() const { return count_; }

  /// Reads until a message that `wanted` picks has come; false when none
  /// came within the guard. Every message read is kept in seen().
  bool WaitFor(const std::function<bool(const std::vector<char> &)> &wanted) {
    const auto deadline = Clock::now() + kGuard;
    for (;;) {
      for (; checked_ < seen_.size(); ++checked_) {
        if (wanted(seen_[checked_])) {
          ++checked_;
          return true;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      alignas(nlmsghdr) char buffer[32768];
      const ssize_t got = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got <= 0) continue;
      const std::size_t size = static_cast<std::size_t>(got);
      for (std::size_t at = 0; size - at >= sizeof(nlmsghdr);) {
        nlmsghdr header;
        std::memcpy(&header, buffer + at, sizeof header);
        if (header.nlmsg_len < sizeof header || header.nlmsg_len > size - at) break;
        seen_.emplace_back(buffer + at, buffer + at + header.nlmsg_len);
        ++count_;
        at += NLMSG_ALIGN(header.nlmsg_len);
      }
    }
  }

  const std::vector<std::vector<char>> &seen() const { return seen_; }

 private:
  int fd_ = -1;
  bool bound_ = false;
  unsigned count_ = 0;
  std::size_t checked_ = 0;
  std::vector<std::vector<char>> seen_;
};

/// Picks the address message of type about the IPv6 address text.
std::function<bool(const std::vector<char> &)> AddressNews(unsigned short type, const char *text) {
  in6_addr wanted{};
  inet_pton(AF_INET6, text, &wanted);
  return [type, wanted](const std::vector<char> &m) {
    net::Ipv6Candidate c;
    if (!net::ParseIpv6AddressMessage(m.data(), static_cast<unsigned>(m.size()), &c)) return false;
    nlmsghdr header;
    std::memcpy(&header, m.data(), sizeof header);
    return header.nlmsg_type == type && std::memcmp(&c.address, &wanted, sizeof wanted) == 0;
  };
}

/// Picks the news of an IPv6 default route.
bool Ipv6DefaultRoute(const std::vector<char> &m) {
  nlmsghdr header;
  std::memcpy(&header, m.data(), sizeof header);
  if (header.nlmsg_type != RTM_NEWROUTE || m.size() < NLMSG_LENGTH(sizeof(rtmsg))) return false;
  rtmsg r;
  std::memcpy(&r, m.data() + NLMSG_HDRLEN, sizeof r);
  return r.rtm_family == AF_INET6 && r.rtm_dst_len == 0;
}

/// Waits until the watch has judged at least n messages; its counts then.
net::NetWatchCounts WaitForJudged(unsigned n) {
  const auto deadline = Clock::now() + kGuard;
  net::NetWatchCounts counts = net::NetWatchCountsForTesting();
  while (counts.judged < n && Clock::now() < deadline) {
    std::this_thread::yield();
    counts = net::NetWatchCountsForTesting();
  }
  return counts;
}

struct KernelChange {
  const char *label;
  const char *command;                                     // an `ip` command in the namespace
  std::function<bool(const std::vector<char> &)> message;  // the message the kernel sends for it
  bool news;
};

// Each change as the kernel reports it: the watch judges the real message,
// and only what could move an AAAA record is news; news wakes the worker
// within the 2 seconds a burst may take, a change that is not news leaves
// it asleep. lan0 and its peer are up, lan2 is down, so that an address on
// it stays tentative.
TEST(NetWatchLive, each_kind_of_ipv6_news_wakes_the_watch_and_nothing_else_does) {
  Shell("ip link del lan0");
  Shell("ip link del lan2");
  ASSERT_EQ(Shell("ip link add lan0 type veth peer name lan1"), 0) << "cannot create a veth pair";
  ASSERT_EQ(Shell("ip link add lan2 type veth peer name lan3"), 0);
  ASSERT_EQ(Shell("ip link set lan1 up"), 0);
  ASSERT_EQ(Shell("ip link set lan0 up"), 0);
  // The links' own news is over before the watch and the monitor listen:
  // their link-local addresses have passed detection.
  ASSERT_TRUE(WaitUntil([] { return Shell("ip -6 addr show tentative | grep -q inet6") != 0; }, kGuard));
  NewsMonitor monitor;
  ASSERT_TRUE(monitor.bound());
  ASSERT_TRUE(net::StartNetWatch(CountReport));

  const KernelChange changes[] = {
      {"a link-local address", "ip -6 addr add fe80::99/64 dev lan0 nodad", AddressNews(RTM_NEWADDR, "fe80::99"),
       false},
      {"a unique-local address", "ip -6 addr add fd00:1::10/64 dev lan0 nodad", AddressNews(RTM_NEWADDR, "fd00:1::10"),
       false},
      {"a tentative address", "ip -6 addr add 2001:db8:9::10/64 dev lan2", AddressNews(RTM_NEWADDR, "2001:db8:9::10"),
       false},
      {"a tentative address removed", "ip -6 addr del 2001:db8:9::10/64 dev lan2",
       AddressNews(RTM_DELADDR, "2001:db8:9::10"), false},
      {"a link-local address removed", "ip -6 addr del fe80::99/64 dev lan0", AddressNews(RTM_DELADDR, "fe80::99"),
       false},
      {"a global address on Device", "ip -6 addr add 2001:db8:1::10/64 dev lan0 nodad",
       AddressNews(RTM_NEWADDR, "2001:db8:1::10"), true},
      {"a global address on another interface", "ip -6 addr add 2001:db8:2::20/64 dev lan1 nodad",
       AddressNews(RTM_NEWADDR, "2001:db8:2::20"), true},
      {"the same address renewed", "ip -6 addr change 2001:db8:1::10/64 dev lan0 valid_lft forever",
       AddressNews(RTM_NEWADDR, "2001:db8:1::10"), false},
      {"an address deprecated", "ip -6 addr change 2001:db8:1::10/64 dev lan0 preferred_lft 0",
       AddressNews(RTM_NEWADDR, "2001:db8:1::10"), true},
      {"an address removed", "ip -6 addr del 2001:db8:2::20/64 dev lan1", AddressNews(RTM_DELADDR, "2001:db8:2::20"),
       true},
      {"an IPv6 default route", "ip -6 route add default via 2001:db8:1::1 dev lan0", Ipv6DefaultRoute, true},
  };
  for (const KernelChange &c : changes) {
    SCOPED_TRACE(c.label);
    const int reports = WaitForReports(0);
    const unsigned news = net::NetWatchCountsForTesting().news;
    const auto asked = Clock::now();
    ASSERT_EQ(Shell(c.command), 0) << c.command;
    ASSERT_TRUE(monitor.WaitFor(c.message)) << "the kernel told nothing of it";
    // The watch has had every message the monitor has: its verdict is in.
    const net::NetWatchCounts counts = WaitForJudged(monitor.count());
    ASSERT_GE(counts.judged, monitor.count()) << "the watch did not read the news";
    EXPECT_EQ(counts.news > news, c.news);
    if (c.news) {
      EXPECT_EQ(WaitForReports(reports + 1), reports + 1) << "no report";
      EXPECT_LT(Clock::now() - asked, std::chrono::seconds(2));
    } else {
      EXPECT_EQ(WaitForReports(0), reports) << "a report for no news";
    }
  }
  Shell("ip link del lan0");
  Shell("ip link del lan2");
}

}  // namespace
