// SPDX-License-Identifier: GPL-2.0-or-later
// The Status page of the notebook: its dialog procedure.
// Thread rules: UI thread only, but for NoAddressToSend.
#pragma once

#include "platform/pm/pm_types.h"

MRESULT StatusPageProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/// Tells the service manager that the program is up, with what the Status
/// page shows (service_status.h); nothing when no service manager listens.
void TellServiceManagerReadyFromStatusPage();

/// True when the Update button has no address to send: CurrentAddress is
/// NoAddress and, with IPv6 on at a provider, no IPv6 address was found;
/// with IPv6 alone, no IPv6 address was found, whatever the IPv4 one.
/// REQUIRES: StateLock held (any thread).
bool NoAddressToSend();
