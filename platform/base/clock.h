// The seconds clock, sleeping, and the local date and time.
//
// By default these are the system's clock and nanosleep. A test can switch to
// a test clock (UseTestClock): then DosQuerySysInfo reads the test clock,
// DosSleep blocks until the test clock has been advanced past the sleeper's
// wake time, and WaitForSleepers lets a test advance only once the code it
// drives is asleep. The real UpdateWorker runs against the test clock
// unchanged.
// Thread rules: every call is thread-safe.
#pragma once

#include "platform/base/platform_types.h"

// Ordinals of the system values DosQuerySysInfo reports.
inline constexpr ULONG QSV_MS_COUNT = 14;   // milliseconds since an arbitrary start
inline constexpr ULONG QSV_TIME_LOW = 15;   // seconds since 1970-01-01, low 32 bits
inline constexpr ULONG QSV_TIME_HIGH = 16;  // seconds since 1970-01-01, high 32 bits

inline constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
inline constexpr APIRET ERROR_CLOCK_UNAVAILABLE = 31;  // the test clock made to fail

struct DATETIME {
  UCHAR hours;
  UCHAR minutes;
  UCHAR seconds;
  UCHAR hundredths;
  UCHAR day;
  UCHAR month;
  USHORT year;
  SHORT timezone;  // minutes west of UTC (negative east of Greenwich)
  UCHAR weekday;   // 0 Sunday to 6 Saturday
};

/// Sleeps ms milliseconds (0 yields). Under the test clock it returns once
/// the test clock has reached its start plus ms rounded up to whole seconds.
APIRET DosSleep(ULONG ms);

/// Fills buf with the ULONG values first..last. REQUIRES: buf holds
/// size bytes. Returns ERROR_BUFFER_OVERFLOW when size is too small and
/// ERROR_INVALID_PARAMETER for an ordinal it does not know.
APIRET DosQuerySysInfo(ULONG first, ULONG last, void *buf, ULONG size);

/// The local date and time. REQUIRES: dt is not null.
APIRET DosGetDateTime(DATETIME *dt);

// ---- Test clock ----------------------------------------------------------

/// Switches to the test clock, which reads start_seconds until advanced.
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

/// While on, DosQuerySysInfo fails with ERROR_CLOCK_UNAVAILABLE.
void SetTestClockFails(bool fails);

/// DosGetDateTime answers *dt from now on; nullptr goes back to the real time.
void SetTestDateTime(const DATETIME *dt);
