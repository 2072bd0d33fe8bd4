// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/net/net_watch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/diagnose.h"
#include "platform/base/thread.h"
#include "platform/base/unique_fd.h"
#include "platform/net/ipv6_address_memory.h"
#include "platform/net/ipv6_candidate.h"
#include "platform/net/ipv6_choice.h"

namespace net {
namespace {

struct Watch {
  int fd = -1;
  void (*on_change)() = nullptr;
  Ipv6AddressMemory ipv6;  // the watch's thread's alone
  // The messages judged and those of them that were news; a news message is
  // counted before it counts as judged.
  std::atomic<unsigned> judged{0};
  std::atomic<unsigned> news{0};
};
Watch watch_;

long long MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

enum class Read { kNothing, kNews, kBroken };

// A message that matters. News of an IPv6 address of a global kind goes
// through the watch's memory, so that a renewal of its lifetimes, or its
// detection starting again, is not news, and its end is.
bool IsNews(const void *message, unsigned length) {
  Ipv6Candidate candidate;
  if (!ParseIpv6AddressMessage(message, length, &candidate)) return IsNewsThatMatters(message, length);
  switch (Ipv6Disqualification(candidate)) {
    case Ipv6Refusal::kChosen:
    case Ipv6Refusal::kDeprecated:
    case Ipv6Refusal::kTentative:
    case Ipv6Refusal::kDuplicate:
      return watch_.ipv6.Learn(candidate, static_cast<const nlmsghdr *>(message)->nlmsg_type == RTM_DELADDR);
    default: return false;
  }
}

// Reads one batch of what is queued on the socket. An overrun buffer
// (ENOBUFS: the kernel dropped news) counts as news; an error that a read
// cannot mend ends the watch.
Read ReadNews(int fd) {
  alignas(nlmsghdr) static char buffer[32768];
  const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (got < 0) {
    if (errno == ENOBUFS) {
      // What was dropped may have removed an address the memory holds.
      watch_.ipv6.Clear();
      return Read::kNews;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return Read::kNothing;
    return Read::kBroken;
  }
  bool matters = false;
  // The messages one after another at their aligned offsets, as NLMSG_OK and
  // NLMSG_NEXT walk them, without those macros' casts and mixed-sign tests.
  const std::size_t size = static_cast<std::size_t>(got);
  for (std::size_t at = 0; size - at >= sizeof(nlmsghdr);) {
    nlmsghdr header;
    std::memcpy(&header, buffer + at, sizeof header);
    if (header.nlmsg_len < sizeof header || header.nlmsg_len > size - at) break;
    if (IsNews(buffer + at, header.nlmsg_len)) {
      matters = true;
      watch_.news.fetch_add(1);
    }
    watch_.judged.fetch_add(1);
    const std::size_t step = NLMSG_ALIGN(header.nlmsg_len);
    if (step >= size - at) break;
    at += step;
  }
  return matters ? Read::kNews : Read::kNothing;
}

void Stopped(const char *why) { Diagnose("the network watch stopped (%s); checks follow the minute only", why); }

// Waits until there is something to read, or ms pass (-1: no end). True
// when there is.
bool WaitReadable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int n = poll(&p, 1, ms);
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

void WatchLoop(void *) {
  for (;;) {
    // A poll or read that fails for good would spin: the watch ends, and the
    // minute's wake-up goes on.
    if (!WaitReadable(watch_.fd, -1)) {
      Stopped(std::strerror(errno));
      return;
    }
    const Read first = ReadNews(watch_.fd);
    if (first == Read::kBroken) {
      Stopped(std::strerror(errno));
      return;
    }
    if (first == Read::kNothing) continue;
    // The burst: everything that follows closely is part of this news.
    const long long start = MonotonicMs();
    for (;;) {
      const long long left = start + kBurstMs - MonotonicMs();
      if (left <= 0) break;
      if (!WaitReadable(watch_.fd, left < kSettleMs ? static_cast<int>(left) : kSettleMs)) break;
      if (ReadNews(watch_.fd) == Read::kBroken) break;
    }
    watch_.on_change();
  }
  return;
}

// An IPv6 address added, made usable (its detection done), deprecated or
// removed matters when it is of a kind that could carry an AAAA record; a
// link-local, unique-local or still tentative address does not.
bool IsIpv6AddressNews(const nlmsghdr *h, unsigned length) {
  Ipv6Candidate candidate;
  if (!ParseIpv6AddressMessage(h, length, &candidate)) return false;
  const Ipv6Refusal refusal = Ipv6Disqualification(candidate);
  return refusal == Ipv6Refusal::kChosen || refusal == Ipv6Refusal::kDeprecated;
}

}  // namespace

bool IsNewsThatMatters(const void *message, unsigned length) {
  const auto *h = static_cast<const nlmsghdr *>(message);
  if (length < sizeof(nlmsghdr) || h->nlmsg_len > length) return false;
  const unsigned payload = h->nlmsg_len - static_cast<unsigned>(NLMSG_HDRLEN);
  switch (h->nlmsg_type) {
    case RTM_NEWADDR:
    case RTM_DELADDR: {
      if (h->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) return false;
      const auto *a = static_cast<const ifaddrmsg *>(NLMSG_DATA(h));
      if (a->ifa_family == AF_INET6) return IsIpv6AddressNews(h, length);
      return a->ifa_family == AF_INET;
    }
    case RTM_NEWROUTE: {
      if (h->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return false;
      const auto *r = static_cast<const rtmsg *>(NLMSG_DATA(h));
      return (r->rtm_family == AF_INET || r->rtm_family == AF_INET6) && r->rtm_dst_len == 0 &&
             r->rtm_type == RTN_UNICAST;
    }
    case RTM_NEWLINK: {
      if (payload < sizeof(ifinfomsg)) return false;
      const auto *l = static_cast<const ifinfomsg *>(NLMSG_DATA(h));
      // Up, or carrier, just now: the flag is set and is among the changed.
      const unsigned coming_up = l->ifi_flags & l->ifi_change & (IFF_UP | IFF_RUNNING);
      return coming_up != 0;
    }
    default: return false;
  }
}

NetWatchCounts NetWatchCountsForTesting() {
  // Judged first: every message it counts is then counted in news too.
  NetWatchCounts counts;
  counts.judged = watch_.judged.load();
  counts.news = watch_.news.load();
  return counts;
}

bool StartNetWatch(void (*on_change)()) {
  if (on_change == nullptr || watch_.fd >= 0) return false;
  UniqueFd fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!fd.valid()) {
    Diagnose("no routing socket for the network's news (%s); checks follow the minute only", std::strerror(errno));
    return false;
  }
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  // IPv6 prefix news (RTMGRP_IPV6_PREFIX) is not asked for: it comes again
  // with every router advertisement, and a new prefix shows as a new address.
  local.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_IFADDR | RTMGRP_IPV6_ROUTE | RTMGRP_LINK;
  if (bind(fd.get(), reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
    Diagnose("cannot listen to the network's news (%s); checks follow the minute only", std::strerror(errno));
    return false;
  }
  watch_.fd = fd.get();
  watch_.on_change = on_change;
  ThreadRequest request;
  request.name = "net-watch";
  request.proc = WatchLoop;
  if (StartThread(request) != NO_ERROR) {
    Diagnose("cannot start the network watch (no thread); checks follow the minute only");
    watch_.fd = -1;
    return false;
  }
  // The watch's thread reads the socket for the rest of the process.
  fd.Release();
  return true;
}

}  // namespace net
