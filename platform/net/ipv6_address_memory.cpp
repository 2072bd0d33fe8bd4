// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/net/ipv6_address_memory.h"

#include <cstring>

namespace net {
namespace {

// The states in which an address can carry the record or just stopped being
// able to: a change into one, or out of one by removal, is news.
bool Counts(Ipv6Refusal state) { return state == Ipv6Refusal::kChosen || state == Ipv6Refusal::kDeprecated; }

}  // namespace

bool Ipv6AddressMemory::Learn(const Ipv6Candidate &candidate, bool removed) {
  const Ipv6Refusal state = Ipv6Disqualification(candidate);
  int known = -1;
  for (int i = 0; i < count_ && known < 0; ++i) {
    if (entries_[i].interface_index == candidate.interface_index &&
        std::memcmp(&entries_[i].address, &candidate.address, sizeof candidate.address) == 0) {
      known = i;
    }
  }
  if (removed) {
    // An address the memory never saw (there before the watch, or past its
    // capacity) is judged by the state the removal reports.
    const bool counted = known >= 0 ? Counts(entries_[known].state) : Counts(state);
    if (known >= 0) entries_[known] = entries_[--count_];
    return counted;
  }
  if (known < 0) {
    if (count_ < kCapacity) entries_[count_++] = Entry{candidate.address, candidate.interface_index, state};
    return Counts(state);
  }
  const bool changed = entries_[known].state != state;
  entries_[known].state = state;
  return changed && Counts(state);
}

}  // namespace net
