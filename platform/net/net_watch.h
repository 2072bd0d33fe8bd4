// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel's news about the network, from an rtnetlink socket.
//
// A thread of its own reads the routing socket's multicast groups for IPv4
// and IPv6 addresses and routes and for links, and calls the callback once
// for each burst of changes that matter: an IPv4 address added or removed on
// any interface; an IPv6 address that could carry an AAAA record (global,
// not unique-local) made usable, deprecated or removed; an IPv4 or IPv6
// default route added; a link coming up. News that only renews the
// lifetimes of an IPv6 address the watch already knows is not reported. Changes that
// arrive together (one after another with less than kSettleMs between them,
// for at most kBurstMs) are reported once, at the end of the burst. No
// polling: the thread sleeps in the kernel until there is news.
// Thread rules: StartNetWatch once, from any thread; the callback runs on the
// watch's thread and must only note the news (post, set a flag).
#pragma once

namespace net {

/// Quiet time that ends a burst, and the longest a burst is held back.
inline constexpr int kSettleMs = 250;
inline constexpr int kBurstMs = 1000;

/// Opens the routing socket and starts the watch. False, with a message on
/// standard error, when the socket or the thread cannot be had; the program
/// then goes on without the news.
bool StartNetWatch(void (*on_change)());

/// True when one rtnetlink message (header and payload, as the kernel sends
/// it) reports a change that matters. Exposed for the tests.
bool IsNewsThatMatters(const void *message, unsigned length);

/// How many messages the watch has read and judged, and how many of them were
/// news, so that a test can tell that a change was judged no news. Any thread.
struct NetWatchCounts {
  unsigned judged = 0;
  unsigned news = 0;
};
NetWatchCounts NetWatchCountsForTesting();

}  // namespace net
