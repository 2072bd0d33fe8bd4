// SPDX-License-Identifier: GPL-2.0-or-later
// One IPv6 address of an interface as the kernel describes it in an rtnetlink
// address message (RTM_NEWADDR): the address, its prefix length, scope, flags
// and lifetimes, which is everything the choice of an AAAA record's address
// looks at.
//
// Thread rules: any thread; the parser keeps no state.
#pragma once

#include <netinet/in.h>

#include <cstdint>

namespace net {

/// A lifetime the kernel reports as infinite.
inline constexpr std::uint32_t kIpv6Forever = 0xFFFFFFFFu;

/// One IPv6 address of an interface.
struct Ipv6Candidate {
  in6_addr address{};
  int interface_index = 0;
  unsigned prefix_length = 0;
  unsigned scope = 0;                              ///< RT_SCOPE_UNIVERSE (0) for global, RT_SCOPE_LINK, ...
  std::uint32_t flags = 0;                         ///< IFA_F_TEMPORARY, IFA_F_TENTATIVE, IFA_F_DEPRECATED, ...
  std::uint32_t preferred_seconds = kIpv6Forever;  ///< left of the preferred lifetime; 0: deprecated
  std::uint32_t valid_seconds = kIpv6Forever;      ///< left of the valid lifetime
};

/// Reads one RTM_NEWADDR or RTM_DELADDR message (header and payload, as the
/// kernel sends it) of the IPv6 family into *candidate. False for another
/// type or family, a message shorter than it says, or one without an address.
bool ParseIpv6AddressMessage(const void *message, unsigned length, Ipv6Candidate *candidate);

}  // namespace net
