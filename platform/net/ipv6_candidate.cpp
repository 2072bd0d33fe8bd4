// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/net/ipv6_candidate.h"

#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstring>

namespace net {

// Turns one raw rtnetlink address message into an Ipv6Candidate. The type, both lengths and the
// family are tested before the bytes they vouch for are read, and then the attributes are walked
// to fill in address, flags and lifetimes. Everything gathers in a local candidate that is copied
// out at the end, so a false return leaves the caller's one untouched.
bool ParseIpv6AddressMessage(const void *message, unsigned length, Ipv6Candidate *candidate) {
  const auto *bytes = static_cast<const unsigned char *>(message);
  nlmsghdr header;
  if (length < sizeof header) return false;
  std::memcpy(&header, bytes, sizeof header);
  if (header.nlmsg_type != RTM_NEWADDR && header.nlmsg_type != RTM_DELADDR) return false;
  if (header.nlmsg_len > length || header.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) return false;
  ifaddrmsg record;
  std::memcpy(&record, bytes + NLMSG_HDRLEN, sizeof record);
  if (record.ifa_family != AF_INET6) return false;

  // Without an IFA_CACHEINFO attribute both lifetimes keep their default, kIpv6Forever.
  Ipv6Candidate c;
  c.interface_index = static_cast<int>(record.ifa_index);
  c.prefix_length = record.ifa_prefixlen;
  c.scope = record.ifa_scope;
  c.flags = record.ifa_flags;
  bool have_address = false;
  bool have_local = false;
  // The attributes one after another at their aligned offsets, as RTA_OK and
  // RTA_NEXT walk them, read by copy so no attribute is read misaligned.
  const std::size_t end = header.nlmsg_len;
  // The test at < end must come first: aligning the last attribute can carry at past end, and the
  // unsigned end - at would then wrap to a huge number.
  for (std::size_t at = NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(ifaddrmsg)); at < end && end - at >= sizeof(rtattr);) {
    rtattr attribute;
    std::memcpy(&attribute, bytes + at, sizeof attribute);
    // A length below the attribute header's own could leave at standing still and loop forever.
    // The walk stops here but keeps what was read before.
    if (attribute.rta_len < sizeof attribute || attribute.rta_len > end - at) break;
    const unsigned char *data = bytes + at + RTA_LENGTH(0);
    const std::size_t data_length = attribute.rta_len - RTA_LENGTH(0);
    switch (attribute.rta_type) {
      case IFA_LOCAL:
        // On a point-to-point link IFA_ADDRESS is the peer's, IFA_LOCAL ours.
        if (data_length == sizeof(in6_addr)) {
          std::memcpy(&c.address, data, sizeof c.address);
          have_local = have_address = true;
        }
        break;
      case IFA_ADDRESS:
        // The two attributes may come in either order: a local address already read is not
        // overwritten, and one that comes later replaces this one.
        if (data_length == sizeof(in6_addr) && !have_local) {
          std::memcpy(&c.address, data, sizeof c.address);
          have_address = true;
        }
        break;
      case IFA_FLAGS:
        // The full 32 bits; ifa_flags holds only the low 8.
        if (data_length == sizeof(std::uint32_t)) std::memcpy(&c.flags, data, sizeof c.flags);
        break;
      case IFA_CACHEINFO:
        if (data_length >= sizeof(ifa_cacheinfo)) {
          ifa_cacheinfo info;
          std::memcpy(&info, data, sizeof info);
          c.preferred_seconds = info.ifa_prefered;
          c.valid_seconds = info.ifa_valid;
        }
        break;
      default: break;
    }
    at += RTA_ALIGN(attribute.rta_len);
  }
  if (!have_address) return false;
  *candidate = c;
  return true;
}

}  // namespace net
