// SPDX-License-Identifier: GPL-2.0-or-later
// The seconds clock, sleeping, and the local date and time.
//
// Each call asks the base environment (platform/base/base_env.h): the
// system's clock and nanosleep for the program. A test installs the test
// clock of tests/support instead, on which DosSleep blocks until the test has
// moved the clock past the sleeper's wake time; the real UpdateWorker runs
// against it unchanged.
// Thread rules: every call is thread-safe.
#pragma once

#include <cstdint>

#include "platform/base/platform_types.h"

// Ordinals of the system values DosQuerySysInfo reports.
inline constexpr ULONG QSV_MS_COUNT = 14;   // milliseconds since an arbitrary start
inline constexpr ULONG QSV_TIME_LOW = 15;   // seconds since 1970-01-01, low 32 bits
inline constexpr ULONG QSV_TIME_HIGH = 16;  // seconds since 1970-01-01, high 32 bits

inline constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
inline constexpr APIRET ERROR_CLOCK_UNAVAILABLE = 31;  // a clock that cannot be read

/// One reading of the clock, from which DosQuerySysInfo answers.
struct ClockReading {
  std::uint64_t seconds = 0;  // since 1970-01-01
  ULONG ms_count = 0;         // milliseconds since an arbitrary start
};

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

/// Sleeps ms milliseconds (0 yields) on the clock in force.
APIRET DosSleep(ULONG ms);

/// Fills buf with the ULONG values first..last. REQUIRES: buf holds
/// size bytes. Returns ERROR_BUFFER_OVERFLOW when size is too small and
/// ERROR_INVALID_PARAMETER for an ordinal it does not know.
APIRET DosQuerySysInfo(ULONG first, ULONG last, void *buf, ULONG size);

/// The local date and time. REQUIRES: dt is not null.
APIRET DosGetDateTime(DATETIME *dt);
