// SPDX-License-Identifier: GPL-2.0-or-later
// Country information from the process locale.
//
// DosQueryCtryInfo asks the base environment (platform/base/base_env.h); the
// system's reads the locale the environment names (LC_ALL, LC_*,
// LANG, as setlocale(LC_ALL, "") would) without changing the process locale:
// the country code is the locale's international telephone prefix (de_DE
// gives 49); the clock is 12-hour when the time format uses %I, %l, %r or %p,
// else 24-hour; the time separator comes from the time format, the date
// separator and order from the date format, decimal and thousands separators
// from LC_NUMERIC, the currency from LC_MONETARY (at most 4 bytes, whole
// characters); the list separator is ";" when the decimal separator is ",",
// else ",". The C and POSIX locales give country 1, 24 hours, ":". A locale
// that cannot be loaded is answered as the C locale, with one message on
// standard error, once per environment. A one-character field that the locale's text does not fit
// whole (a multi-byte thousands separator) is left empty.
// Thread rules: callable from any thread.
#pragma once

#include "platform/base/country_info.h"
#include "platform/base/platform_types.h"

inline constexpr APIRET ERROR_NLS_NO_COUNTRY_FILE = 396;
inline constexpr APIRET ERROR_NLS_NO_CTRY_CODE = 398;

/// Fills info (at most cb bytes) for the current country and code page;
/// *actual receives the bytes filled. Only country 0 and code page 0 (the
/// process's own) are known; others give ERROR_NLS_NO_CTRY_CODE.
/// REQUIRES: code, info and actual are not null.
APIRET DosQueryCtryInfo(ULONG cb, COUNTRYCODE *code, COUNTRYINFO *info, ULONG *actual);
