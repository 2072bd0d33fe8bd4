// SPDX-License-Identifier: GPL-2.0-or-later
// UpdateWorker: the program's one background thread.
//
// At its start it detects the address from the three sources, falls back to a
// source that answered, and sets CurrentAddress. Then it wakes once a minute;
// when background updating is on and the interval has passed since the last
// successful update, it detects again and updates the name when the address or
// the account settings changed. It touches windows only by posting WM_USER to
// the Host and Status pages.
//
// With Retry on, a passing fault does not stop background updating: the check
// is tried again on the retry schedule (retry_schedule.h), LastUpdate keeping
// the last success, and so is a manual update that meets one; when both
// service queries fail at start, no source is switched and the start-up
// queries are asked again on the same schedule. A pause ends when the next try
// is due rather than at the next minute, so that the random spread of the
// tries is kept. The network's news
// (network_news.h) wakes the worker early: with background updating running, a
// check follows within the burst's settling time, at most one a minute for
// news (a changed address of Device for the local source at once, but news
// sends at most one update a minute). With Retry off the worker wakes once a
// minute whatever the news.
// Thread rules: runs on its own thread for the life of the process; reaches
// ClientState only under StateLock, never holding it across a query, an update,
// a post or a sleep.
#pragma once

#include <cstdint>

#include "platform/base/platform_types.h"
#include "platform/pm/pm_types.h"
#include "state/client_state.h"

/// The low word of mp1 of the worker's WM_USER to the Status page, which says
/// what mp2 holds: 0 nothing (show the name and address again), 1 a result,
/// 3 a result that is a passing fault tried again, or a failure that stops
/// nothing (for both, the high word is the errno of the failing call), 4 the
/// minutes to the next try of the retried result posted just before.
inline constexpr USHORT kStatusResult = 1;
inline constexpr USHORT kStatusRetriedResult = 3;
inline constexpr USHORT kStatusNextTry = 4;

/// The thread procedure; param is ignored. Never returns.
void UpdateWorker(ULONG param);

/// One wake-up of the loop: the check made when the interval has passed.
/// UpdateWorker calls it between its pauses; tests call it to step the loop.
void UpdateWorkerWakeUp();

/// The work done once at thread start, before the loop.
void UpdateWorkerStart();

/// One wake-up of the loop that the network's news ended early.
void UpdateWorkerNews();

/// Joins a manual update's outcome to the check's retry schedule: a passing
/// fault that is tried again (Retry and background updating on) counts as one
/// more fault in a row at now, and the worker's checks try the update again
/// on the schedule, also before the first success; any other outcome ends the
/// retries. The next try comes no sooner than least_seconds (the provider's
/// trouble: LeastRetrySeconds). Returns the minutes to the next try, 0 when
/// none follows.
/// Thread rules: the UI thread; takes StateLock.
int RetryAfterManualUpdate(bool passing_fault, std::uint32_t now, std::uint32_t least_seconds = 0);

/// Posts one result to the Status page as the worker reports it: the result
/// with its error number, and for a retried one the minutes to its next try.
/// The worker posts its results so, and the page replays those held for it.
void PostWorkerResult(HWND status_page, const HeldResult &result);

/// Forgets what the worker remembers between wake-ups (tests only).
void ResetUpdateWorkerForTesting();
