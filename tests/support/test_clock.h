// SPDX-License-Identifier: GPL-2.0-or-later
// The test clock: a base environment whose seconds clock moves only when the
// test moves it, and whose random numbers the test chooses.
//
// Under the test clock DosQuerySysInfo reads the test clock, DosSleep and the
// event semaphores' waits block until the test has advanced the clock past
// the waiter's wake time (whole seconds, rounded up), and WaitForSleepers lets
// a test advance only once the code it drives is asleep. The first call of
// UseTestClock, SetTestClockFails or SetTestDateTime installs it as the base
// environment, and it stays installed: with the clock switched off it answers
// as the system's, but for a fixed date and a failing clock.
// Thread rules: every call is thread-safe.
#pragma once

#include <cstdint>

#include "platform/base/clock.h"
#include "platform/base/platform_types.h"

/// Switches to the test clock, which reads start_seconds until advanced;
/// random numbers are the middle of the range again (SeedTestRandom).
void UseTestClock(ULONG start_seconds);

/// Back to the system clock; wakes every test-clock sleeper at once.
void UseSystemClock();

/// Moves the test clock on and wakes the sleepers whose wake time has passed.
void AdvanceTestClock(ULONG seconds);

/// The test clock's reading.
ULONG TestClockNow();

/// True once at least count threads are blocked in DosSleep under the test
/// clock (a sleeper whose wake time has passed no longer counts); false when
/// that does not happen within timeout_ms.
bool WaitForSleepers(int count, int timeout_ms);

/// While on, DosQuerySysInfo fails with ERROR_CLOCK_UNAVAILABLE, on either clock.
void SetTestClockFails(bool fails);

/// DosGetDateTime answers *dt from now on; nullptr goes back to the real time.
void SetTestDateTime(const DATETIME *dt);

/// RandomNumber gives the sequence of a generator seeded with seed from now
/// on, the same for the same seed, until the next UseTestClock. Otherwise,
/// with the test clock installed, every number is the middle of the range
/// (2^31): a retry's pause is then its base, without jitter.
void SeedTestRandom(std::uint32_t seed);
