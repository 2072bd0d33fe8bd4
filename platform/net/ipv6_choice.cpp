// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/net/ipv6_choice.h"

#include <linux/if_addr.h>
#include <linux/rtnetlink.h>

#include <cstring>

namespace net {
namespace {

// Picks one address by elimination, with the refusals array as the working state.
// Ipv6Disqualification first judges each candidate alone, and kChosen then means still in the
// running. The later passes of ChooseIpv6Address compare the survivors and change only entries
// that are still kChosen, so the first reason found stands. When an index is returned, its entry
// is the one kChosen left; with -1 there is none.
bool IsTemporary(const Ipv6Candidate &c) { return (c.flags & IFA_F_TEMPORARY) != 0; }

bool SameAddress(const in6_addr &a, const in6_addr &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// The kind of address is judged before its state, so a link-local address that is also tentative
// is reported as link-local.
Ipv6Refusal Ipv6Disqualification(const Ipv6Candidate &candidate) {
  const in6_addr &a = candidate.address;
  if (IN6_IS_ADDR_UNSPECIFIED(&a) || IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_MULTICAST(&a) ||
      IN6_IS_ADDR_V4MAPPED(&a)) {
    return Ipv6Refusal::kNotUnicast;
  }
  // Asked before the scope, which for such an address is link scope and would give the vaguer
  // kNotGlobalScope.
  if (IN6_IS_ADDR_LINKLOCAL(&a)) return Ipv6Refusal::kLinkLocal;
  // The kernel gives a unique-local address global scope: it is told by its
  // first seven bits.
  if ((a.s6_addr[0] & 0xFE) == 0xFC) return Ipv6Refusal::kUniqueLocal;
  if (candidate.scope != RT_SCOPE_UNIVERSE) return Ipv6Refusal::kNotGlobalScope;
  // A failed detection keeps the tentative flag too: it is asked first.
  if ((candidate.flags & IFA_F_DADFAILED) != 0) return Ipv6Refusal::kDuplicate;
  if ((candidate.flags & IFA_F_TENTATIVE) != 0) return Ipv6Refusal::kTentative;
  // A lifetime of zero counts as deprecated even when the flag is not set.
  if ((candidate.flags & IFA_F_DEPRECATED) != 0 || candidate.preferred_seconds == 0 || candidate.valid_seconds == 0) {
    return Ipv6Refusal::kDeprecated;
  }
  return Ipv6Refusal::kChosen;
}

int ChooseIpv6Address(const Ipv6Candidate *candidates, int count, const Ipv6ChoiceOptions &options,
                      Ipv6Refusal *refusals) {
  // Each step refuses, among those still in the running, the ones that lose
  // to a better one; the steps go from the strongest reason to the weakest.
  bool wanted_kind_there = false;
  // This pass must finish before any candidate is passed over for its kind, as the wanted kind may
  // come last in the list.
  for (int i = 0; i < count; ++i) {
    refusals[i] = Ipv6Disqualification(candidates[i]);
    if (refusals[i] == Ipv6Refusal::kChosen && IsTemporary(candidates[i]) == options.prefer_temporary) {
      wanted_kind_there = true;
    }
  }
  // The preference only ranks: when no qualifying address is of the wanted kind, those of the
  // other kind all stay in the running.
  if (wanted_kind_there) {
    for (int i = 0; i < count; ++i) {
      if (refusals[i] != Ipv6Refusal::kChosen || IsTemporary(candidates[i]) == options.prefer_temporary) continue;
      refusals[i] = options.prefer_temporary ? Ipv6Refusal::kStablePassedOver : Ipv6Refusal::kTemporaryPassedOver;
    }
  }
  int previous = -1;
  for (int i = 0; i < count && options.has_previous; ++i) {
    // An earlier address that was disqualified or passed over for its kind is no longer kChosen
    // here, so it is not kept against the preference. Should the address be listed twice, the
    // later entry is taken.
    if (refusals[i] == Ipv6Refusal::kChosen && SameAddress(candidates[i].address, options.previous)) previous = i;
  }
  if (previous >= 0) {
    for (int i = 0; i < count; ++i) {
      if (i != previous && refusals[i] == Ipv6Refusal::kChosen) refusals[i] = Ipv6Refusal::kPreviousKept;
    }
    return previous;
  }
  int best = -1;
  for (int i = 0; i < count; ++i) {
    if (refusals[i] != Ipv6Refusal::kChosen) continue;
    // The strict comparison leaves a tie with the earlier entry. With lifetimes 3600, 7200 and
    // 7200, index 1 wins, index 0 becomes kShorterLifetime and index 2 kListedLater. kIpv6Forever
    // is the largest 32-bit value, so it beats every finite lifetime.
    if (best < 0 || candidates[i].preferred_seconds > candidates[best].preferred_seconds) best = i;
  }
  for (int i = 0; i < count && best >= 0; ++i) {
    if (i == best || refusals[i] != Ipv6Refusal::kChosen) continue;
    refusals[i] = candidates[i].preferred_seconds < candidates[best].preferred_seconds ? Ipv6Refusal::kShorterLifetime
                                                                                       : Ipv6Refusal::kListedLater;
  }
  return best;
}

const char *Ipv6RefusalName(Ipv6Refusal refusal) {
  switch (refusal) {
    case Ipv6Refusal::kChosen: return "chosen";
    case Ipv6Refusal::kLinkLocal: return "link-local";
    case Ipv6Refusal::kUniqueLocal: return "unique local, fc00::/7";
    case Ipv6Refusal::kNotUnicast: return "not a unicast address";
    case Ipv6Refusal::kNotGlobalScope: return "not of global scope";
    case Ipv6Refusal::kDuplicate: return "duplicate address detection failed";
    case Ipv6Refusal::kTentative: return "tentative, duplicate address detection not finished";
    case Ipv6Refusal::kDeprecated: return "deprecated, preferred lifetime over";
    case Ipv6Refusal::kTemporaryPassedOver: return "temporary, a stable address preferred";
    case Ipv6Refusal::kStablePassedOver: return "stable, a temporary address preferred";
    case Ipv6Refusal::kPreviousKept: return "the address used before is kept";
    case Ipv6Refusal::kShorterLifetime: return "shorter preferred lifetime";
    case Ipv6Refusal::kListedLater: return "an equally good address comes first";
  }
  // Reached only by a value that is none of the enumerators.
  return "unknown";
}

}  // namespace net
