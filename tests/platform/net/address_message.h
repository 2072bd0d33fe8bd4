// SPDX-License-Identifier: GPL-2.0-or-later
// rtnetlink address messages as the kernel sends them, built by the tests:
// the header, the ifaddrmsg record and the attributes the kernel attaches.
#pragma once

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace testing_net {

/// One address message under construction; bytes() is what the kernel sends.
class AddressMessage {
 public:
  AddressMessage(unsigned short type, unsigned char family, unsigned index = 3) {
    nlmsghdr header{};
    header.nlmsg_type = type;
    ifaddrmsg record{};
    record.ifa_family = family;
    record.ifa_prefixlen = 64;
    record.ifa_index = index;
    Append(&header, sizeof header);
    Append(&record, sizeof record);
    Pad();
    Finish();
  }

  /// The record's scope and 8-bit flags.
  AddressMessage &Record(unsigned char scope, unsigned char flags, unsigned char prefix_length = 64) {
    ifaddrmsg record;
    std::memcpy(&record, bytes_.data() + NLMSG_HDRLEN, sizeof record);
    record.ifa_scope = scope;
    record.ifa_flags = flags;
    record.ifa_prefixlen = prefix_length;
    std::memcpy(bytes_.data() + NLMSG_HDRLEN, &record, sizeof record);
    return *this;
  }

  /// An attribute of type with the given payload.
  AddressMessage &Attribute(unsigned short type, const void *data, std::size_t length) {
    rtattr attribute{};
    attribute.rta_type = type;
    attribute.rta_len = static_cast<unsigned short>(RTA_LENGTH(length));
    Append(&attribute, sizeof attribute);
    Append(data, length);
    Pad();
    Finish();
    return *this;
  }

  /// IFA_ADDRESS (or another address attribute) from text.
  AddressMessage &Address(const char *text, unsigned short type = IFA_ADDRESS) {
    in6_addr a{};
    inet_pton(AF_INET6, text, &a);
    return Attribute(type, &a, sizeof a);
  }

  /// IFA_FLAGS, all 32 bits.
  AddressMessage &Flags(std::uint32_t flags) { return Attribute(IFA_FLAGS, &flags, sizeof flags); }

  /// IFA_CACHEINFO with the lifetimes left.
  AddressMessage &Lifetimes(std::uint32_t preferred, std::uint32_t valid) {
    ifa_cacheinfo info{};
    info.ifa_prefered = preferred;
    info.ifa_valid = valid;
    return Attribute(IFA_CACHEINFO, &info, sizeof info);
  }

  const void *data() const { return bytes_.data(); }
  unsigned length() const { return static_cast<unsigned>(bytes_.size()); }

 private:
  void Append(const void *data, std::size_t length) {
    const auto *p = static_cast<const unsigned char *>(data);
    bytes_.insert(bytes_.end(), p, p + length);
  }
  void Pad() { bytes_.resize(NLMSG_ALIGN(bytes_.size()), 0); }
  void Finish() {
    const auto length = static_cast<std::uint32_t>(bytes_.size());
    std::memcpy(bytes_.data(), &length, sizeof length);  // nlmsg_len comes first
  }

  // The storage comes from operator new, aligned for the header.
  std::vector<unsigned char> bytes_;
};

}  // namespace testing_net
