// SPDX-License-Identifier: GPL-2.0-or-later
// The protocol in use: our own service's, or, when the profile names a
// Provider, the dyndns2 update protocol over HTTPS. The worker and the Status
// page ask these two calls for the address and the update, never a protocol
// by name; for our own service they are exactly QueryVisibleAddress and
// SendUpdate.
//
// A provider's answer may speak of several names: the update returns one
// result for all (provider_result.h) and keeps the whole answer, one line per
// name, for the logbook (ProviderReport), as it keeps why a transfer failed.
// Thread rules: any thread; a provider's query and update each run under
// TransactionLock; the kept report is copied under StateLock. Neither lock
// may be held by the caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/net/ipv6_local_address.h"
#include "protocol/dyndns2_answer.h"
#include "protocol/update_names.h"
#include "state/client_state.h"
#include "state/update_result.h"

/// True when the profile names a provider (the dyndns2 protocol is in use).
bool ProviderInUse();

/// The address that the selected source's service sees, into out[16]: our
/// own service's view on port (visible_address.h); for a provider the
/// check-ip page's answer for either port, one query serving both within a
/// few seconds. Returns ResultOk, an HTTPS failure, ResultCheckIpNoAddress or
/// ResultProviderUnusable (out keeps NoAddress then).
UpdateResult QueryAddressInUse(char *out, int port);

/// Forgets the check-ip answer kept for the service sources: after the
/// network's news the page may see another address, so the next query asks it.
void ForgetCheckIpAnswer();

/// What the AAAA record asks of the check: kIpv6Off for our own service and
/// for a provider that takes IPv4 only, else the profile's IPv6 (kIpv6Both,
/// kIpv6Only).
std::int32_t Ipv6ModeInUse();

/// Says on standard error, once a run, that the profile asks for IPv6 at a
/// provider that takes IPv4 only, so the A record goes alone.
void SayIpv6NotTaken();

/// The IPv6 address of the selected source into CurrentAddress6: for the
/// Local source Device's address as net::QueryIpv6LocalAddress chooses it
/// (IPv6Temporary, LastIP6 as the previous one, IPv6Suffix), kept in
/// LocalAddress6; for Proxy and NAT the provider's check-ip page asked over
/// IPv6 (the CheckIp key's page, else the table's IPv6 page, else its page),
/// kept in VisibleAddress6. Returns ResultOk, ResultNoIpv6Address, an HTTPS
/// failure, ResultCheckIpNoAddress or ResultProviderUnusable; on a failure
/// CurrentAddress6 is "" and the fault is kept for the lines
/// (ProviderReport::ipv6).
/// REQUIRES: Ipv6ModeInUse() is not kIpv6Off.
UpdateResult QueryAddress6InUse();

/// Device's IPv6 address as the Local source would choose it now, into
/// out[kAddress6Size]; "" when none qualifies. For the network's news.
void PeekLocalAddress6(char *out);

/// The addresses a name is set to, as its lines say them: "v4", "v6" or
/// "v4, v6" (either may be "").
void JoinAddresses(const char *v4, const char *v6, char *out, std::size_t size);

/// Points the name at CurrentAddress: our own service's SendUpdate(name,
/// port); for a provider one dyndns2 request for every name of host or
/// group mode, with CurrentAddress6 beside it (or alone) as Ipv6ModeInUse
/// says; where the provider takes IPv6 in a request of its own, a second
/// request for it (PlanDyndns2Requests), each left out by the worker's
/// updates while its address is the one registered. A success at a provider records the IPv6 address sent in LastIP6.
/// by_hand: the user asked for it (a nochg is then no needless update, nor
/// is it at the first update of a run).
UpdateResult SendUpdateInUse(const char *name, int port, bool by_hand);

/// Why the AAAA record's address was not found: the fault of the latest
/// IPv6 query, ResultOk for none.
struct Ipv6Fault {
  UpdateResult result = ResultOk;  // ResultOk: no fault
  char where[kCheckIpSize] = "";   // Device, or the check-ip page asked
  char detail[256] = "";           // why, for a fault of the check-ip page
  // ResultNoIpv6Address: what the kernel gave, with each refusal, for a
  // line in the reader's language.
  net::Ipv6LocalAnswer local;
};

/// What the latest provider result is about, for its lines.
struct ProviderReport {
  UpdateNames names;                     // the names sent, in request order
  char address[kAnswerAddressSize + 2];  // the address(es) they were to be set to: "v4", "v6" or "v4, v6"
  Dyndns2Answer answer;                  // one outcome per name
  // Where the provider takes IPv6 in a request of its own and both went:
  // that request's answer and address (address then holds the IPv4 one);
  // answer6.count is 0 otherwise.
  Dyndns2Answer answer6;
  char address6[kAddress6Size];
  bool needless;              // a nochg here was for an update not needed
  char server[kCheckIpSize];  // the update host, or the check-ip page's address
  char detail[256];           // why nothing was sent or answered
  // The IPv6 fault of the latest query: the line of ResultNoIpv6Address, and
  // with IPv6=Y the line of a request that carried the IPv4 address alone.
  Ipv6Fault ipv6;
};

/// Copies the report of the latest provider result into *report.
void CopyProviderReport(ProviderReport *report);

/// Forgets the kept report and what the updates of this run remember (tests only).
void ResetProtocolInUseForTesting();
