// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/country.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/base_env.h"
#include "tests/support/scoped_base_env.h"
#include "tests/support/scoped_env.h"

namespace {

// An environment whose country query fails, as when no locale can be read.
class FailingCountryQuery : public BaseEnvWrapper {
 public:
  explicit FailingCountryQuery(BaseEnv &target) : BaseEnvWrapper(target) {}
  APIRET ReadCountry(COUNTRYINFO * /*info*/) override { return ERROR_NLS_NO_COUNTRY_FILE; }
};

// Names the process locale through LC_ALL for one test, as a user's
// environment would, and restores it afterwards. LOCPATH points at the
// locales the build compiled. Each test has a system environment of its own,
// so the message about a locale that cannot be loaded is given afresh.
class CountryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The locales the build compiled, also when the program runs outside CTest.
    setenv("LOCPATH", KIVRO_TEST_LOCPATH, 0);
  }
  static COUNTRYINFO Query(const char *locale) {
    setenv("LC_ALL", locale, 1);
    COUNTRYCODE code{0, 0};
    COUNTRYINFO info{};
    ULONG actual = 0;
    EXPECT_EQ(DosQueryCtryInfo(sizeof info, &code, &info, &actual), NO_ERROR) << locale;
    EXPECT_EQ(actual, sizeof info);
    return info;
  }
  BaseEnv system_;

 private:
  const ScopedEnv lc_all_{"LC_ALL"};
  const ScopedBaseEnv installed_{&system_};
};

TEST_F(CountryTest, fields_come_from_the_named_locale) {
  struct Case {
    const char *locale;
    ULONG country;
    UCHAR time_format;  // 0: 12-hour, 1: 24-hour
    const char *time_separator;
    const char *date_separator;
    ULONG date_order;  // 0 MDY, 1 DMY, 2 YMD
    const char *decimal;
    const char *thousands;
    const char *list;
    const char *currency;
    ULONG codepage;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", 49, 1, ":", ".", 1, ",", ".", ";", "\u20ac", 1208},
      {"en_US.UTF-8", 1, 0, ":", "/", 0, ".", ",", ",", "$", 1208},
      // fi_FI writes 14.05.09; its thousands separator is a narrow no-break
      // space, which does not fit a one-byte field whole.
      {"fi_FI.UTF-8", 358, 1, ".", ".", 1, ",", "", ";", "\u20ac", 1208},
      {"C", 1, 1, ":", "/", 0, ".", "", ",", "", 367},
      {"POSIX", 1, 1, ":", "/", 0, ".", "", ",", "", 367},
      // C with UTF-8 characters, read without any locale file.
      {"C.UTF-8", 1, 1, ":", "/", 0, ".", "", ",", "", 1208},
      {"C.utf8", 1, 1, ":", "/", 0, ".", "", ",", "", 1208},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.locale);
    const COUNTRYINFO info = Query(c.locale);
    EXPECT_EQ(info.country, c.country);
    EXPECT_EQ(info.fsTimeFmt, c.time_format);
    EXPECT_STREQ(info.szTimeSeparator, c.time_separator);
    EXPECT_STREQ(info.szDateSeparator, c.date_separator);
    EXPECT_EQ(info.fsDateFmt, c.date_order);
    EXPECT_STREQ(info.szDecimal, c.decimal);
    EXPECT_STREQ(info.szThousandsSeparator, c.thousands);
    EXPECT_STREQ(info.szDataSeparator, c.list);
    EXPECT_STREQ(info.szCurrency, c.currency);
    EXPECT_EQ(info.codepage, c.codepage);
  }
}

// The variables as newlocale reads them for each category: a category named
// otherwise than C is read from its locale even when LANG says C.UTF-8.
TEST_F(CountryTest, each_category_follows_its_own_variable) {
  const char *lang = std::getenv("LANG");
  const std::string old_lang = lang != nullptr ? lang : "";
  unsetenv("LC_ALL");
  setenv("LANG", "C.UTF-8", 1);
  setenv("LC_TIME", "de_DE.UTF-8", 1);
  COUNTRYCODE code{0, 0};
  COUNTRYINFO info{};
  ULONG actual = 0;
  ASSERT_EQ(DosQueryCtryInfo(sizeof info, &code, &info, &actual), NO_ERROR);
  EXPECT_STREQ(info.szDateSeparator, ".") << "the date from de_DE";
  EXPECT_STREQ(info.szDecimal, ".") << "the numbers from C";
  EXPECT_EQ(info.country, 1u);
  EXPECT_EQ(info.codepage, 1208u);
  unsetenv("LC_TIME");
  setenv("LC_TELEPHONE", "de_DE.UTF-8", 1);
  ASSERT_EQ(DosQueryCtryInfo(sizeof info, &code, &info, &actual), NO_ERROR);
  EXPECT_EQ(info.country, 49u) << "the country from de_DE";
  EXPECT_STREQ(info.szDateSeparator, "/");
  unsetenv("LC_TELEPHONE");
  if (lang != nullptr)
    setenv("LANG", old_lang.c_str(), 1);
  else
    unsetenv("LANG");
}

TEST_F(CountryTest, the_process_locale_is_left_alone) {
  const std::string before = setlocale(LC_ALL, nullptr);
  Query("de_DE.UTF-8");
  EXPECT_EQ(before, setlocale(LC_ALL, nullptr));
}

TEST_F(CountryTest, missing_locale_answers_as_c_and_says_so_once) {
  const COUNTRYINFO c_locale = Query("C");
  testing::internal::CaptureStderr();
  const COUNTRYINFO first = Query("xx_NOWHERE.UTF-8");
  const COUNTRYINFO second = Query("xx_NOWHERE.UTF-8");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::memcmp(&first, &c_locale, sizeof first), 0);
  EXPECT_EQ(std::memcmp(&second, &c_locale, sizeof second), 0);
  EXPECT_EQ(first.country, 1u);
  EXPECT_NE(said.find("LC_ALL (xx_NOWHERE.UTF-8) cannot be loaded"), std::string::npos) << said;
  EXPECT_EQ(said.find("cannot be loaded"), said.rfind("cannot be loaded")) << said;
}

TEST_F(CountryTest, short_buffer_gets_the_part_that_fits) {
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  COUNTRYCODE code{0, 0};
  unsigned char bytes[sizeof(COUNTRYINFO)];
  std::memset(bytes, 0xAB, sizeof bytes);
  ULONG actual = 0;
  ASSERT_EQ(DosQueryCtryInfo(8, &code, reinterpret_cast<COUNTRYINFO *>(bytes), &actual), NO_ERROR);
  EXPECT_EQ(actual, 8u);
  ULONG country = 0;
  std::memcpy(&country, bytes, sizeof country);
  EXPECT_EQ(country, 49u);
  EXPECT_EQ(bytes[8], 0xAB);
}

TEST_F(CountryTest, other_countries_and_a_failing_query_fail_and_leave_the_record) {
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  COUNTRYINFO info{};
  info.country = 77;
  ULONG actual = 5;
  COUNTRYCODE other{49, 0};
  EXPECT_EQ(DosQueryCtryInfo(sizeof info, &other, &info, &actual), ERROR_NLS_NO_CTRY_CODE);
  EXPECT_EQ(info.country, 77u);
  EXPECT_EQ(actual, 0u);

  COUNTRYCODE current{0, 0};
  {
    FailingCountryQuery failing(system_);
    const ScopedBaseEnv installed(&failing);
    EXPECT_EQ(DosQueryCtryInfo(sizeof info, &current, &info, &actual), ERROR_NLS_NO_COUNTRY_FILE);
    EXPECT_EQ(info.country, 77u);
    EXPECT_EQ(actual, 0u);
  }
  EXPECT_EQ(DosQueryCtryInfo(sizeof info, &current, &info, &actual), NO_ERROR);
  EXPECT_EQ(info.country, 49u);
}

}  // namespace
