// SPDX-License-Identifier: GPL-2.0-or-later
// Event semaphores: one thread waits, with a time-out, for another to post.
//
// A semaphore is posted until it is reset; a wait on a posted semaphore
// returns at once. The time-out runs on the clock in force, so under the test
// clock a waiting thread sleeps until the test advances past its time-out or
// the semaphore is posted (and counts as a sleeper meanwhile).
// Thread rules: post, reset and wait from any thread; create and close on one.
#pragma once

#include "platform/base/platform_types.h"

using HEV = ULONG;  // an event semaphore; 0 is none

inline constexpr APIRET ERROR_INVALID_HANDLE = 6;
inline constexpr APIRET ERROR_ALREADY_POSTED = 299;
inline constexpr APIRET ERROR_ALREADY_RESET = 300;
inline constexpr APIRET ERROR_TIMEOUT = 640;
inline constexpr ULONG SEM_INDEFINITE_WAIT = 0xFFFFFFFFu;

/// Creates an unnamed semaphore, posted when initially_posted. name and
/// flags are accepted and ignored (every semaphore is private to the process).
/// REQUIRES: phev is not null.
APIRET DosCreateEventSem(PCSZ name, HEV *phev, ULONG flags, BOOL initially_posted);

/// Posts it: a waiter returns. ERROR_ALREADY_POSTED when it was posted.
APIRET DosPostEventSem(HEV hev);

/// Resets it; *post_count receives the posts since the last reset.
/// ERROR_ALREADY_RESET when it was not posted.
APIRET DosResetEventSem(HEV hev, ULONG *post_count);

/// Waits until it is posted (NO_ERROR) or timeout_ms have passed
/// (ERROR_TIMEOUT); SEM_INDEFINITE_WAIT waits without end.
APIRET DosWaitEventSem(HEV hev, ULONG timeout_ms);

/// Closes it. REQUIRES: no thread waits on it.
APIRET DosCloseEventSem(HEV hev);
