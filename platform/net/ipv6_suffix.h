// SPDX-License-Identifier: GPL-2.0-or-later
// An address built from the interface's current global prefix and a fixed
// suffix (IPv6Suffix, "::1234" or an interface identifier "::a:b:c:d"), for a
// name that points at a server behind the router: the prefix bits come from
// the interface's address, the rest from the suffix.
//
// Thread rules: any thread; pure functions.
#pragma once

#include <netinet/in.h>

namespace net {

/// Why a suffix text or a combination was refused.
enum class Ipv6SuffixFault {
  kNone,
  kNotAnAddress,  ///< not IPv6 address text ("::1234"), or with a zone, brackets or a length
  kZero,          ///< no bit set below the prefix: the subnet's anycast address
  kNoRoom,        ///< a prefix of 128 bits leaves no bit for the suffix
};

/// Reads a suffix text. Its bits above the prefix length are ignored when it
/// is combined, so a full address may serve as well. kNone and *suffix set,
/// or the fault.
Ipv6SuffixFault ParseIpv6Suffix(const char *text, in6_addr *suffix);

/// The prefix length a suffix is combined with: the address's own, except
/// that a /128 (an address handed out alone, as DHCPv6 does) counts as the
/// /64 that SLAAC networks are.
unsigned Ipv6SuffixPrefixLength(unsigned address_prefix_length);

/// The first prefix_length bits of prefix with the remaining bits of suffix,
/// in *address. kNone, or kZero when the suffix has no bit below the prefix
/// and kNoRoom when prefix_length is 128 or more.
Ipv6SuffixFault CombineIpv6Suffix(const in6_addr &prefix, unsigned prefix_length, const in6_addr &suffix,
                                  in6_addr *address);

/// A short English name of a fault, for diagnoses.
const char *Ipv6SuffixFaultName(Ipv6SuffixFault fault);

}  // namespace net
