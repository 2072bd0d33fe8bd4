// SPDX-License-Identifier: GPL-2.0-or-later
// The IPv6 address of the Local source in one call: the interface's
// addresses from the kernel (ipv6_addresses.h), the choice among them
// (ipv6_choice.h) and, with a suffix, the address built from the chosen
// address's prefix (ipv6_suffix.h). The answer keeps every candidate with
// the reason it was refused, for the message when none qualifies.
//
// Thread rules: any thread; the call blocks only for the kernel's answer.
#pragma once

#include <netinet/in.h>

#include <cstddef>

#include "platform/net/ipv6_addresses.h"
#include "platform/net/ipv6_choice.h"
#include "platform/net/ipv6_suffix.h"

namespace net {

/// What the Local source's IPv6 address is asked by.
struct Ipv6LocalQuery {
  const char *interface_name = nullptr;  ///< Device
  bool prefer_temporary = false;         ///< IPv6Temporary=Y
  const char *previous = nullptr;        ///< LastIP6, the record's address last time; null or empty: none
  const char *suffix = nullptr;          ///< IPv6Suffix; null or empty: the interface's own address
};

/// What came of it.
struct Ipv6LocalAnswer {
  int error = 0;                                          ///< 0, or the dump's errno value (ENODEV: no such interface)
  Ipv6SuffixFault suffix_fault = Ipv6SuffixFault::kNone;  ///< a suffix refused, or no room for it
  int chosen = -1;                                        ///< the candidate chosen, -1: none qualifies
  char address[INET6_ADDRSTRLEN] = "";                    ///< the record's address; empty unless all went well
  int count = 0;
  Ipv6Candidate candidates[kMaxIpv6Candidates];
  Ipv6Refusal refusals[kMaxIpv6Candidates];
};

/// Reads the interface's addresses, chooses one, applies the suffix.
/// answer->address is set only when there is no error, no suffix fault and
/// a candidate was chosen. With a suffix, the previous address is the one
/// built last time: the candidate whose prefix built it is the one kept.
void QueryIpv6LocalAddress(const Ipv6LocalQuery &query, Ipv6LocalAnswer *answer);

/// Writes every candidate with why it was refused into text[size], as
/// "fe80::1 (link-local), fd00::1 (unique-local)" with the reasons named by
/// name (the caller's language); candidates that do not fit whole are left
/// out. Returns the length written.
/// REQUIRES: size > 0.
std::size_t DescribeIpv6Refusals(const Ipv6LocalAnswer &answer, const char *(*name)(Ipv6Refusal), char *text,
                                 std::size_t size);

}  // namespace net
