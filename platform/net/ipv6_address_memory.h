// SPDX-License-Identifier: GPL-2.0-or-later
// What the network watch knows of the IPv6 addresses that could carry an
// AAAA record, so that the news a router's advertisement brings every few
// minutes, which only renews an address's lifetimes, does not wake the
// worker (and, for the visible sources, a check-ip query) each time.
//
// Thread rules: one memory belongs to one thread (the watch's).
#pragma once

#include <netinet/in.h>

#include "platform/net/ipv6_candidate.h"
#include "platform/net/ipv6_choice.h"

namespace net {

/// The global addresses the watch has been told of, each with its state.
class Ipv6AddressMemory {
 public:
  /// The most addresses remembered; news of more is always news.
  static constexpr int kCapacity = 64;

  /// Takes in one address message of a global address (usable, deprecated,
  /// tentative or failed); true when it is news: an address made usable or
  /// deprecated that was not so before, or a usable or deprecated one
  /// removed. False when it only repeats what is known, as a renewal of
  /// lifetimes does, or tells of an address not usable yet.
  bool Learn(const Ipv6Candidate &candidate, bool removed);

  /// Forgets everything, when news was lost.
  void Clear() { count_ = 0; }

 private:
  struct Entry {
    in6_addr address;
    int interface_index;
    Ipv6Refusal state;
  };
  Entry entries_[kCapacity]{};
  int count_ = 0;
};

}  // namespace net
