// SPDX-License-Identifier: GPL-2.0-or-later
// The beep.
//
// DosBeep rings the bell of the base environment (platform/base/base_env.h):
// the system's rings the terminal bell (a BEL on standard error) when
// standard error is a terminal.
// Thread rules: callable from any thread.
#pragma once

#include "platform/base/platform_types.h"

inline constexpr APIRET ERROR_INVALID_FREQUENCY = 395;

/// Beeps once. REQUIRES: 37 <= frequency <= 32767 (else ERROR_INVALID_FREQUENCY).
/// The duration is not kept: a terminal bell has its own.
APIRET DosBeep(ULONG frequency, ULONG duration_ms);
