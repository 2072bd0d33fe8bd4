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

/// Points the name at CurrentAddress: our own service's SendUpdate(name,
/// port); for a provider one dyndns2 request for every name of host or
/// group mode. by_hand: the user asked for it (a nochg is then no needless
/// update, nor is it at the first update of a run).
UpdateResult SendUpdateInUse(const char *name, int port, bool by_hand);

/// What the latest provider result is about, for its lines.
struct ProviderReport {
  UpdateNames names;           // the names sent, in request order
  char address[kAddressSize];  // the address they were to be set to
  Dyndns2Answer answer;        // one outcome per name
  bool needless;               // a nochg here was for an update not needed
  char server[kCheckIpSize];   // the update host, or the check-ip page's address
  char detail[256];            // why nothing was sent or answered
};

/// Copies the report of the latest provider result into *report.
void CopyProviderReport(ProviderReport *report);

/// Forgets the kept report and what the updates of this run remember (tests only).
void ResetProtocolInUseForTesting();
