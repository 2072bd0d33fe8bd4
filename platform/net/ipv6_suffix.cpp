// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/net/ipv6_suffix.h"

#include <arpa/inet.h>

namespace net {

Ipv6SuffixFault ParseIpv6Suffix(const char *text, in6_addr *suffix) {
  // inet_pton takes plain address text only: a zone ("%eth0"), brackets or a
  // prefix length ("/64") make it fail, as does anything after the address.
  in6_addr parsed;
  if (text == nullptr || inet_pton(AF_INET6, text, &parsed) != 1) return Ipv6SuffixFault::kNotAnAddress;
  if (IN6_IS_ADDR_UNSPECIFIED(&parsed)) return Ipv6SuffixFault::kZero;
  *suffix = parsed;
  return Ipv6SuffixFault::kNone;
}

unsigned Ipv6SuffixPrefixLength(unsigned address_prefix_length) {
  return address_prefix_length >= 128 ? 64 : address_prefix_length;
}

Ipv6SuffixFault CombineIpv6Suffix(const in6_addr &prefix, unsigned prefix_length, const in6_addr &suffix,
                                  in6_addr *address) {
  if (prefix_length >= 128) return Ipv6SuffixFault::kNoRoom;
  in6_addr built;
  bool suffix_bits = false;
  for (unsigned byte = 0; byte < 16; ++byte) {
    // The bits of this byte that belong to the prefix: all, some or none.
    const unsigned first_bit = byte * 8;
    unsigned prefix_bits = 0;
    if (prefix_length >= first_bit + 8) {
      prefix_bits = 8;
    } else if (prefix_length > first_bit) {
      prefix_bits = prefix_length - first_bit;
    }
    const auto mask = static_cast<unsigned char>(0xFF00u >> prefix_bits);
    const auto low = static_cast<unsigned char>(suffix.s6_addr[byte] & ~mask);
    if (low != 0) suffix_bits = true;
    built.s6_addr[byte] = static_cast<unsigned char>((prefix.s6_addr[byte] & mask) | low);
  }
  if (!suffix_bits) return Ipv6SuffixFault::kZero;
  *address = built;
  return Ipv6SuffixFault::kNone;
}

const char *Ipv6SuffixFaultName(Ipv6SuffixFault fault) {
  switch (fault) {
    case Ipv6SuffixFault::kNone: return "none";
    case Ipv6SuffixFault::kNotAnAddress: return "not an IPv6 suffix such as ::1234";
    case Ipv6SuffixFault::kZero: return "no bit of the suffix below the prefix";
    case Ipv6SuffixFault::kNoRoom: return "the prefix leaves no room for a suffix";
  }
  return "unknown";
}

}  // namespace net
