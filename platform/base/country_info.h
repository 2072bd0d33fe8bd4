// SPDX-License-Identifier: GPL-2.0-or-later
// The country-information record that DosQueryCtryInfo fills.
//
// 44 bytes, filled from the process locale (see platform/base/country.h).
// Thread rules: a plain record; the caller guards it.
#pragma once

#include "platform/base/platform_types.h"

struct COUNTRYCODE {
  ULONG country;   // 0: the current country of the process
  ULONG codepage;  // 0: the current code page
};

struct COUNTRYINFO {
  ULONG country;                 // international telephone prefix, 0 = unknown
  ULONG codepage;                // 1208 (UTF-8) on this platform
  ULONG fsDateFmt;               // 0 month-day-year, 1 day-month-year, 2 year-month-day
  CHAR szCurrency[5];            // currency symbol, at most 4 bytes
  CHAR szThousandsSeparator[2];  // one character and a terminator, as are the others
  CHAR szDecimal[2];
  CHAR szDateSeparator[2];
  CHAR szTimeSeparator[2];
  UCHAR fsCurrencyFmt;
  UCHAR cDecimalPlace;
  UCHAR fsTimeFmt;  // 0: 12-hour clock, 1: 24-hour clock
  UCHAR abReserved1[3];
  CHAR szDataSeparator[2];  // list separator
  UCHAR abReserved2[10];
};
static_assert(sizeof(COUNTRYINFO) == 44, "COUNTRYINFO is a 44-byte record");
