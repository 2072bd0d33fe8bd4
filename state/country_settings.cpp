// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/country_settings.h"

#include "platform/base/country.h"
#include "platform/profile/profile.h"
#include "state/client_state.h"

namespace {

// Asks the platform for its country record, then lays the user profile's values over chosen
// fields. The query must come first: each overlay hands the field's present value to the profile
// read as the default, so a missing key leaves the queried value. When the query fails, no overlay
// runs.
inline constexpr ULONG kCountryInfoLength = 44;
// The query gets this length for the caller's record, so a struct of another size must stop the
// build.
static_assert(sizeof(COUNTRYINFO) == kCountryInfoLength);

// Reads a text key of "PM_National" into a field; the field's own text is the default.
template <std::size_t N>
void OverlayText(const char *key, char (&field)[N]) {
  PrfQueryProfileString(HINI_USERPROFILE, NationalAppName, key, field, field, N);
}

// Reads an integer key of AppName; an 8-bit field keeps the low 8 bits.
void OverlayByte(const char *key, UCHAR *field) {
  // A profile value of 257 is stored as 1, and -1 as 255.
  const LONG value = PrfQueryProfileInt(HINI_USERPROFILE, AppName, key, *field);
  *field = static_cast<UCHAR>(static_cast<ULONG>(value) & 0xFFu);
}

void OverlayLong(const char *key, ULONG *field) {
  const LONG value = PrfQueryProfileInt(HINI_USERPROFILE, AppName, key, static_cast<LONG>(*field));
  *field = static_cast<ULONG>(value);
}

}  // namespace

APIRET LoadCountryInfo(COUNTRYINFO *record) {
  COUNTRYCODE code{0, 0};
  ULONG actual = 0;
  const APIRET rc = DosQueryCtryInfo(kCountryInfoLength, &code, record, &actual);
  if (rc != NO_ERROR) {
    record->country = 0;
    return rc;
  }
  OverlayText("sDate", record->szDateSeparator);
  OverlayText("sTime", record->szTimeSeparator);
  OverlayText("sList", record->szDataSeparator);
  OverlayText("sDecimal", record->szDecimal);
  OverlayText("sThousand", record->szThousandsSeparator);
  OverlayText("sCurrency", record->szCurrency);
  OverlayByte("iTime", &record->fsTimeFmt);
  OverlayLong("iDate", &record->fsDateFmt);
  OverlayByte("iCurrency", &record->fsCurrencyFmt);
  OverlayByte("iDigits", &record->cDecimalPlace);
  OverlayLong("iCountry", &record->country);
  return NO_ERROR;
}
