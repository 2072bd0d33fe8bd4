// SPDX-License-Identifier: GPL-2.0-or-later
// The choice of the IPv6 address a name's AAAA record carries, among the
// addresses of one interface (ipv6_candidate.h).
//
// Only a global address qualifies: not link-local, not unique-local
// (fc00::/7), of global scope, done with duplicate address detection (not
// tentative, not failed) and not deprecated. Among those a stable address
// comes before a temporary (privacy) one, unless prefer_temporary asks the
// other way; then the address chosen last time while it still qualifies, so
// the record does not flap as temporaries rotate or lifetimes are refreshed;
// then the longest preferred lifetime; then the kernel's order.
//
// Thread rules: any thread; pure functions.
#pragma once

#include <netinet/in.h>

#include "platform/net/ipv6_candidate.h"

namespace net {

/// Why a candidate was not chosen (kChosen: it was).
enum class Ipv6Refusal {
  kChosen,
  kLinkLocal,            ///< fe80::/10
  kUniqueLocal,          ///< fc00::/7
  kNotUnicast,           ///< unspecified, loopback, multicast, IPv4-mapped
  kNotGlobalScope,       ///< the kernel's scope is host, link or site
  kDuplicate,            ///< duplicate address detection failed
  kTentative,            ///< duplicate address detection not done yet
  kDeprecated,           ///< preferred lifetime over
  kTemporaryPassedOver,  ///< a stable address was preferred
  kStablePassedOver,     ///< prefer_temporary: a temporary address was preferred
  kPreviousKept,         ///< the address chosen last time still qualifies
  kShorterLifetime,      ///< another address stays preferred longer
  kListedLater,          ///< another address as good came first
};

/// What the choice takes besides the candidates.
struct Ipv6ChoiceOptions {
  bool prefer_temporary = false;  ///< a temporary address before a stable one
  bool has_previous = false;      ///< previous holds the address chosen last time
  in6_addr previous{};
};

/// Why candidate cannot carry the record on its own (its kind and state),
/// or kChosen when it qualifies.
Ipv6Refusal Ipv6Disqualification(const Ipv6Candidate &candidate);

/// Index of the chosen candidate, or -1 when none qualifies; refusals[i]
/// says why candidate i was not chosen (kChosen for the chosen one).
/// REQUIRES: refusals holds count entries.
int ChooseIpv6Address(const Ipv6Candidate *candidates, int count, const Ipv6ChoiceOptions &options,
                      Ipv6Refusal *refusals);

/// A short English name of a refusal ("link-local"), for diagnoses.
const char *Ipv6RefusalName(Ipv6Refusal refusal);

}  // namespace net
