// SPDX-License-Identifier: GPL-2.0-or-later
// The logbook lines of a provider's result: one line per name of its answer,
// in request order, or the one line of a request that brought no answer
// (a transfer that failed, settings the program cannot use, a check-ip page
// without an address), from the report the protocol in use kept
// (protocol/protocol_in_use.h).
// Thread rules: UI thread only.
#pragma once

#include "platform/pm/pm_types.h"
#include "state/update_result.h"
#include "update/dyndns2_messages.h"

/// The string id of a provider result that carries no answer.
/// REQUIRES: IsProviderResult(result) and not IsProviderAnswer(result).
unsigned short ProviderFailureStringId(UpdateResult result);

/// True for the string id of a provider failure's message (two %s: the
/// server or page, and the reason).
bool IsProviderFailureMessageId(unsigned short id);

/// True for the string id of an IPv6 line's own parts: the line of a
/// request that carried the IPv4 address alone (one %s) and the reasons of
/// kNoIpv6AddressString (no conversion).
bool IsIpv6MessageId(unsigned short id);

/// The row of the provider's trouble where it is not tried again (three %s:
/// the name, the address, the provider's line).
const Dyndns2Message &ProviderTroubleStopsMessage();

/// Writes the lines of result and returns the failure flag: 0 when every
/// name was set (good or nochg), 1 otherwise. retried: a passing fault that
/// is tried again (its line is a warning, not an error).
/// REQUIRES: IsProviderResult(result).
int LogProviderResult(HWND logbook, UpdateResult result, bool retried);
