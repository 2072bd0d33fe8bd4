// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/country_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/base/base_env.h"
#include "platform/base/country.h"
#include "platform/profile/profile.h"
#include "tests/support/scoped_base_env.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_profile.h"

namespace {

// An environment whose country query fails, as when no locale can be read.
class FailingCountryQuery : public BaseEnvWrapper {
 public:
  FailingCountryQuery() : BaseEnvWrapper(CurrentBaseEnv()) {}
  APIRET ReadCountry(COUNTRYINFO * /*info*/) override { return ERROR_NLS_NO_COUNTRY_FILE; }
};

// A real locale (compiled by the build, found through LOCPATH) and a profile
// of the test's own.
class CountrySettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The locales the build compiled, also when the program runs outside CTest.
    setenv("LOCPATH", KIVRO_TEST_LOCPATH, 0);
    UseLocale("de_DE.UTF-8");
    PrfResetForTesting();
  }
  static void UseLocale(const char *locale) { setenv("LC_ALL", locale, 1); }
  void Seed(const std::string &text) { profile_.Seed(text); }
  // What the country query alone gives.
  static COUNTRYINFO FromLocale() {
    COUNTRYCODE code{0, 0};
    COUNTRYINFO info{};
    ULONG actual = 0;
    EXPECT_EQ(DosQueryCtryInfo(sizeof info, &code, &info, &actual), NO_ERROR);
    return info;
  }

  TempProfile profile_{"kivro-country"};
  ScopedEnv lc_all_{"LC_ALL"};  // the tests choose their locale
};

TEST_F(CountrySettingsTest, without_keys_every_field_is_the_country_query) {
  for (const char *locale : {"de_DE.UTF-8", "en_US.UTF-8", "fi_FI.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    UseLocale(locale);
    const COUNTRYINFO expected = FromLocale();
    COUNTRYINFO record{};
    EXPECT_EQ(LoadCountryInfo(&record), NO_ERROR);
    EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
  }
  UseLocale("de_DE.UTF-8");
  COUNTRYINFO record{};
  LoadCountryInfo(&record);
  EXPECT_EQ(record.country, 49u);
  EXPECT_EQ(record.fsTimeFmt, 1);
  EXPECT_STREQ(record.szTimeSeparator, ":");
}

TEST_F(CountrySettingsTest, overrides_come_only_from_their_own_application) {
  struct Case {
    const char *locale;
    const char *profile;
    ULONG country;
    UCHAR time_format;
    const char *time_separator;
  };
  const Case cases[] = {
      // en_US keeps the 12-hour clock unless "kivro" says 24 hours.
      {"en_US.UTF-8", "", 1, 0, ":"},
      {"en_US.UTF-8", "[kivro]\niTime=1\n", 1, 1, ":"},
      {"en_US.UTF-8", "[PM_National]\niTime=1\n", 1, 0, ":"},
      {"de_DE.UTF-8", "[kivro]\niTime=0\n", 49, 0, ":"},
      // Separators come from "PM_National" only.
      {"de_DE.UTF-8", "[PM_National]\nsTime=.\n", 49, 1, "."},
      {"de_DE.UTF-8", "[kivro]\nsTime=.\n", 49, 1, ":"},
      {"fi_FI.UTF-8", "[PM_National]\nsTime=:\n", 358, 1, ":"},
      // The country code from "kivro": 0 switches stamps and the language module off.
      {"de_DE.UTF-8", "[kivro]\niCountry=0\n", 0, 1, ":"},
      {"en_US.UTF-8", "[kivro]\niCountry=49\n", 49, 0, ":"},
      {"de_DE.UTF-8", "[PM_National]\niCountry=0\n", 49, 1, ":"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " / " + c.profile);
    UseLocale(c.locale);
    Seed(c.profile);
    COUNTRYINFO record{};
    EXPECT_EQ(LoadCountryInfo(&record), NO_ERROR);
    EXPECT_EQ(record.country, c.country);
    EXPECT_EQ(record.fsTimeFmt, c.time_format);
    EXPECT_STREQ(record.szTimeSeparator, c.time_separator);
  }
}

TEST_F(CountrySettingsTest, every_key_lands_in_its_field_cut_to_its_width) {
  Seed(
      "[PM_National]\nsDate=-/\nsTime=..\nsList=|\nsDecimal=\xc2\xb7x\nsThousand='\n"
      "sCurrency=EURO\xe2\x82\xac\n"
      "[kivro]\niTime=257\niDate=-1\niCurrency=3\niDigits=300\niCountry=358\n");
  COUNTRYINFO record{};
  ASSERT_EQ(LoadCountryInfo(&record), NO_ERROR);
  EXPECT_STREQ(record.szDateSeparator, "-");
  EXPECT_STREQ(record.szTimeSeparator, ".");
  EXPECT_STREQ(record.szDataSeparator, "|");
  EXPECT_STREQ(record.szDecimal, "");  // a two-byte character does not fit one byte
  EXPECT_STREQ(record.szThousandsSeparator, "'");
  EXPECT_STREQ(record.szCurrency, "EURO");
  EXPECT_EQ(record.fsTimeFmt, 1);            // low 8 bits of 257
  EXPECT_EQ(record.fsDateFmt, 0xFFFFFFFFu);  // 32 bits kept
  EXPECT_EQ(record.fsCurrencyFmt, 3);
  EXPECT_EQ(record.cDecimalPlace, 44);  // low 8 bits of 300
  EXPECT_EQ(record.country, 358u);
  // Fields no key names keep the query's values.
  EXPECT_EQ(record.codepage, FromLocale().codepage);
}

TEST_F(CountrySettingsTest, currency_keeps_whole_characters) {
  Seed("[PM_National]\nsCurrency=\xe2\x82\xac\xe2\x82\xac\n");
  COUNTRYINFO record{};
  ASSERT_EQ(LoadCountryInfo(&record), NO_ERROR);
  EXPECT_STREQ(record.szCurrency, "\xe2\x82\xac");
}

TEST_F(CountrySettingsTest, failed_query_sets_country_0_and_reads_nothing_else) {
  Seed("[PM_National]\nsTime=.\n[kivro]\niTime=0\niCountry=49\n");
  COUNTRYINFO record;
  std::memset(&record, 0x5A, sizeof record);
  const COUNTRYINFO before = record;
  FailingCountryQuery failing;
  const ScopedBaseEnv installed(&failing);
  EXPECT_NE(LoadCountryInfo(&record), NO_ERROR);
  EXPECT_EQ(record.country, 0u);
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char *>(&record) + sizeof record.country,
                        reinterpret_cast<const char *>(&before) + sizeof before.country,
                        sizeof record - sizeof record.country),
            0);
}

}  // namespace
