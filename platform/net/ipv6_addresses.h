// SPDX-License-Identifier: GPL-2.0-or-later
// The IPv6 addresses of one interface, asked of the kernel by an rtnetlink
// dump (RTM_GETADDR over a NETLINK_ROUTE socket), with their flags and
// lifetimes as the kernel keeps them; no command is run and no text parsed.
//
// Thread rules: any thread; every call opens a socket of its own. The call
// blocks only for the kernel's answer, at most kIpv6DumpWaitMs.
#pragma once

#include "platform/net/ipv6_candidate.h"

namespace net {

/// The most addresses of one interface that are read.
inline constexpr int kMaxIpv6Candidates = 32;
/// The longest wait for the kernel's answer to the dump.
inline constexpr int kIpv6DumpWaitMs = 2000;

/// Fills candidates with the IPv6 addresses of the interface named
/// interface_name, in the kernel's order, at most max of them, and sets
/// *count. Returns 0, or an errno value: ENODEV for no such interface (or no
/// name), else the socket's error (*count is then 0).
/// REQUIRES: candidates holds max entries.
int ReadIpv6Addresses(const char *interface_name, Ipv6Candidate *candidates, int max, int *count);

}  // namespace net
