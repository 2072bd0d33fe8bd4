// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/country.h"

#include <langinfo.h>
#include <locale.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/base_env.h"
#include "platform/base/diagnose.h"
#include "platform/base/text_copy.h"

namespace {

// A one-character field: the text's first character when it fits whole, else empty.
void CopySeparator(char *field, const char *text) {
  if (text[0] != '\0' && (static_cast<unsigned char>(text[0]) & 0x80) == 0) {
    field[0] = text[0];
    field[1] = '\0';
    return;
  }
  field[0] = '\0';
}

// Expands the composite conversions %T, %R, %r, %D and %F of a time or date
// format into their parts, so the separators and order can be read off.
void ExpandFormat(const char *format, const char *ampm_format, char *out, std::size_t size) {
  std::size_t used = 0;
  auto put = [&](const char *s) {
    for (; *s && used + 1 < size; ++s) out[used++] = *s;
  };
  for (const char *p = format; *p; ++p) {
    if (*p != '%' || p[1] == '\0') {
      const char c[2] = {*p, '\0'};
      put(c);
      continue;
    }
    ++p;
    // Skip the flags and the width glibc allows between % and the letter.
    while (*p == '-' || *p == '_' || *p == '0' || *p == '^' || *p == '#' || *p == 'E' || *p == 'O' ||
           (*p >= '1' && *p <= '9')) {
      ++p;
    }
    if (*p == '\0') break;
    switch (*p) {
      case 'T': put("%H:%M:%S"); break;
      case 'R': put("%H:%M"); break;
      case 'r': put(ampm_format[0] ? ampm_format : "%I:%M:%S %p"); break;
      case 'D': put("%m/%d/%y"); break;
      case 'F': put("%Y-%m-%d"); break;
      default: {
        const char c[3] = {'%', *p, '\0'};
        put(c);
      }
    }
  }
  out[used] = '\0';
}

// The first literal character between two conversions of an expanded format;
// fallback when there is none.
char FirstSeparator(const char *format, char fallback) {
  bool after_conversion = false;
  for (const char *p = format; *p; ++p) {
    if (*p == '%' && p[1] != '\0') {
      after_conversion = true;
      ++p;
      continue;
    }
    if (after_conversion && *p != ' ' && (static_cast<unsigned char>(*p) & 0x80) == 0) {
      // Only a separator that a conversion follows counts ("kl. %H.%M" gives ".").
      const char *next = p + 1;
      while (*next == ' ') ++next;
      if (*next == '%') return *p;
    }
  }
  return fallback;
}

bool UsesTwelveHourClock(const char *format) {
  for (const char *p = format; *p; ++p) {
    if (*p == '%' && p[1] != '\0') {
      const char c = *++p;
      if (c == 'I' || c == 'l' || c == 'p' || c == 'P' || c == 'r') return true;
    }
  }
  return false;
}

// 0 month-day-year, 1 day-month-year, 2 year-month-day.
ULONG DateOrder(const char *format) {
  const char *day = nullptr;
  const char *month = nullptr;
  const char *year = nullptr;
  for (const char *p = format; *p; ++p) {
    if (*p != '%' || p[1] == '\0') continue;
    const char c = *++p;
    if ((c == 'd' || c == 'e') && day == nullptr) day = p;
    if ((c == 'm' || c == 'b' || c == 'B' || c == 'h') && month == nullptr) month = p;
    if ((c == 'y' || c == 'Y' || c == 'C' || c == 'G') && year == nullptr) year = p;
  }
  if (day == nullptr || month == nullptr || year == nullptr) return 0;
  if (year < month && month < day) return 2;
  if (day < month) return 1;
  return 0;
}

ULONG CodePage(const char *codeset) {
  if (std::strcmp(codeset, "UTF-8") == 0) return 1208;
  if (std::strcmp(codeset, "ISO-8859-1") == 0) return 819;
  if (std::strcmp(codeset, "ANSI_X3.4-1968") == 0) return 367;
  return 0;
}

// The environment variable that names the process locale, for the message.
const char *LocaleVariable() {
  static const char *const kNames[] = {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MONETARY", "LC_TELEPHONE", "LANG"};
  for (const char *name : kNames) {
    const char *value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return name;
  }
  return "LANG";
}

// The locale the environment names for a category, as newlocale reads it:
// LC_ALL, else the category's own variable, else LANG, else C.
const char *LocaleNameFor(const char *category_variable) {
  for (const char *name : {"LC_ALL", category_variable, "LANG"}) {
    const char *value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "C";
}

// C.UTF-8 is the C locale with UTF-8 for its characters: every field the
// record takes is C's but the code page.
bool IsCUtf8(const char *name) { return std::strcmp(name, "C.UTF-8") == 0 || std::strcmp(name, "C.utf8") == 0; }

bool IsCLike(const char *name) {
  return std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 || IsCUtf8(name);
}

// True when every category the record is filled from names C, POSIX or
// C.UTF-8; *utf8 tells whether the characters are UTF-8. Such a record needs
// no locale files: they are the most common settings of a service, and reading
// them (the alias file, five categories) was a tenth of a whole headless run.
bool EnvironmentNamesCLocale(bool *utf8) {
  static const char *const kCategoryVariables[] = {"LC_CTYPE", "LC_TIME", "LC_NUMERIC", "LC_MONETARY", "LC_TELEPHONE"};
  for (const char *variable : kCategoryVariables) {
    if (!IsCLike(LocaleNameFor(variable))) return false;
  }
  *utf8 = IsCUtf8(LocaleNameFor("LC_CTYPE"));
  return true;
}

void FillFromLocale(locale_t loc, COUNTRYINFO *info) {
  *info = COUNTRYINFO{};
  const char *prefix = nl_langinfo_l(_NL_TELEPHONE_INT_PREFIX, loc);
  const long country = prefix != nullptr ? std::strtol(prefix, nullptr, 10) : 0;
  info->country = country > 0 ? static_cast<ULONG>(country) : 1;
  info->codepage = CodePage(nl_langinfo_l(CODESET, loc));

  char expanded[128];
  ExpandFormat(nl_langinfo_l(T_FMT, loc), nl_langinfo_l(T_FMT_AMPM, loc), expanded, sizeof expanded);
  info->fsTimeFmt = UsesTwelveHourClock(expanded) ? 0 : 1;
  const char time_separator[2] = {FirstSeparator(expanded, ':'), '\0'};
  CopySeparator(info->szTimeSeparator, time_separator);

  ExpandFormat(nl_langinfo_l(D_FMT, loc), "", expanded, sizeof expanded);
  info->fsDateFmt = DateOrder(expanded);
  const char date_separator[2] = {FirstSeparator(expanded, '/'), '\0'};
  CopySeparator(info->szDateSeparator, date_separator);

  CopySeparator(info->szDecimal, nl_langinfo_l(RADIXCHAR, loc));
  CopySeparator(info->szThousandsSeparator, nl_langinfo_l(THOUSEP, loc));
  CopySeparator(info->szDataSeparator, std::strcmp(info->szDecimal, ",") == 0 ? ";" : ",");

  CopyText(info->szCurrency, sizeof info->szCurrency, nl_langinfo_l(CURRENCY_SYMBOL, loc));
  // Bit 0: the symbol follows the amount; bit 1: a space between them.
  const char precedes = *nl_langinfo_l(P_CS_PRECEDES, loc);
  const char space = *nl_langinfo_l(P_SEP_BY_SPACE, loc);
  info->fsCurrencyFmt = static_cast<UCHAR>((precedes == 0 ? 1 : 0) | (space == 1 ? 2 : 0));
  const char digits = *nl_langinfo_l(FRAC_DIGITS, loc);
  info->cDecimalPlace = static_cast<UCHAR>(digits == CHAR_MAX || digits < 0 ? 2 : digits);
}

}  // namespace

APIRET BaseEnv::ReadCountry(COUNTRYINFO *info) {
  // Only the categories the record is filled from are loaded.
  constexpr int kCategories = LC_CTYPE_MASK | LC_TIME_MASK | LC_NUMERIC_MASK | LC_MONETARY_MASK | LC_TELEPHONE_MASK;
  bool c_utf8 = false;
  const bool c_locale = EnvironmentNamesCLocale(&c_utf8);
  // The C locale is built in: newlocale reads no file for it.
  locale_t loc = newlocale(kCategories, c_locale ? "C" : "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) {
    if (!locale_reported_.exchange(true)) {
      const char *variable = LocaleVariable();
      const char *value = std::getenv(variable);
      Diagnose(
          "the locale named by %s (%s) cannot be loaded; "
          "using the C locale for country settings",
          variable, value != nullptr ? value : "");
    }
    loc = newlocale(kCategories, "C", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return ERROR_NLS_NO_COUNTRY_FILE;
  }
  FillFromLocale(loc, info);
  freelocale(loc);
  if (c_locale && c_utf8) info->codepage = CodePage("UTF-8");
  return NO_ERROR;
}

APIRET DosQueryCtryInfo(ULONG cb, COUNTRYCODE *code, COUNTRYINFO *info, ULONG *actual) {
  if (code == nullptr || info == nullptr || actual == nullptr) return ERROR_INVALID_PARAMETER;
  *actual = 0;
  if (code->country != 0 || (code->codepage != 0 && code->codepage != 1208)) {
    return ERROR_NLS_NO_CTRY_CODE;
  }
  COUNTRYINFO filled{};
  const APIRET rc = CurrentBaseEnv().ReadCountry(&filled);
  if (rc != NO_ERROR) return rc;

  const ULONG n = cb < sizeof filled ? cb : static_cast<ULONG>(sizeof filled);
  std::memcpy(info, &filled, n);
  *actual = n;
  return NO_ERROR;
}
