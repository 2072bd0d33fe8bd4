// SPDX-License-Identifier: GPL-2.0-or-later
// The settings from the environment: what counts as a host name, a time-out
// and a password store, and the message and result of the whole check.
#include "ui/environment_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checks the validators for the host name, the time-out and the password store one by one on
// tables of accepted and refused texts. The last test then sets the real environment variables and
// runs CheckEnvironmentSettings, comparing its result and what it prints on standard error.
TEST(EnvironmentHostName, rfc_1123_labels_of_at_most_253_characters) {
  const std::string label63(63, 'a');
  // Three labels of 63, three dots and 61 more make 189 + 3 + 61 = 253. One more letter leaves the
  // last label at a legal 62, so that row fails on the total alone; a final dot is not counted
  // towards the limit.
  const std::string longest = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');  // 253
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"localhost", true},
      {"members.example.net", true},
      {"ex-ample.test", true},
      {"MiXeD.Case.TEST", true},
      {"127.0.0.1", true},
      {"3com.example", true},
      {"example.net.", true},  // the root's dot
      {longest, true},
      {longest + "b", false},
      {longest + ".", true},
      {label63 + ".test", true},
      {label63 + "a.test", false},
      {"", false},
      {".", false},
      {"a..b", false},
      {".example.net", false},
      {"example.net..", false},
      {"-example.net", false},
      {"example-.net", false},
      {"example.net-", false},
      {"exa_mple.net", false},
      {"exa mple.net", false},
      {"example.net\n", false},
      {"example.net/evil", false},
      {"user@example.net", false},
      {"example.net:8245", false},
      {"b\xc3\xbcro.example", false},
  };
  for (const Case &c : cases) EXPECT_EQ(IsValidHostName(c.text.c_str()), c.valid) << '"' << c.text << '"';
}

// The text must consist of digits only, with no sign, space, fraction, exponent or unit. Leading
// zeros are allowed and do not mean octal: "007" is 7. The row of twenty digits does not fit a
// 64-bit long, so overflow must be refused and not wrapped into the range.
TEST(EnvironmentTimeout, whole_seconds_from_1_to_3600) {
  struct Case {
    const char *text;
    long seconds;  // 0: refused
  } cases[] = {
      {"1", 1},
      {"30", 30},
      {"3600", 3600},
      {"007", 7},
      {"0", 0},
      {"3601", 0},
      {"-1", 0},
      {"+5", 0},
      {"", 0},
      {"abc", 0},
      {"5s", 0},
      {" 5", 0},
      {"5 ", 0},
      {"1.5", 0},
      {"0.5", 0},
      {"1e1", 0},
      {"99999999999999999999", 0},
  };
  for (const Case &c : cases) {
    // Starts outside the valid range, so an accepted text whose value was never written would show
    // up. After a refusal the value is not looked at.
    long seconds = -1;
    EXPECT_EQ(ParseTimeoutSeconds(c.text, &seconds), c.seconds != 0) << '"' << c.text << '"';
    if (c.seconds != 0) {
      EXPECT_EQ(seconds, c.seconds) << '"' << c.text << '"';
    }
  }
}

// The names must match exactly: case, separator and trailing space all count.
TEST(EnvironmentPasswordStore, names_one_of_the_two_stores) {
  EXPECT_TRUE(IsPasswordStoreName("file"));
  EXPECT_TRUE(IsPasswordStoreName("secret-service"));
  for (const char *text : {"", "File", "keyring", "secret_service", "file ", "none"})
    EXPECT_FALSE(IsPasswordStoreName(text)) << '"' << text << '"';
}

// Sets the three variables for one case and restores "unset" after it.
class EnvironmentCheck : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char *name : {"KIVRO_SERVICE_HOST", "KIVRO_NET_TIMEOUT", "KIVRO_SECRETS"}) unsetenv(name);
  }
  // A null value removes the variable, which is different from "": unset variables pass the check,
  // while empty ones are refused.
  static void Set(const char *name, const char *value) {
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
};

TEST_F(EnvironmentCheck, each_bad_value_is_named_and_fails_the_check) {
  struct Case {
    const char *host;
    const char *timeout;
    const char *secrets;
    bool valid;
    // Pieces that must all occur in the message; an empty list means that nothing may be printed.
    std::vector<std::string> said;
  } cases[] = {
      {nullptr, nullptr, nullptr, true, {}},
      {"members.example.net", "3600", "secret-service", true, {}},
      {"bad host", nullptr, nullptr, false, {"KIVRO_SERVICE_HOST=\"bad host\" is not a host name"}},
      {nullptr, "0", nullptr, false, {"KIVRO_NET_TIMEOUT=\"0\" is not a whole number of seconds from 1 to 3600"}},
      {nullptr, nullptr, "keyring", false, {"KIVRO_SECRETS=\"keyring\" is not a password store"}},
      {"", "", "", false, {"KIVRO_SERVICE_HOST", "KIVRO_NET_TIMEOUT", "KIVRO_SECRETS"}},
      // A value that would steer the terminal is not shown.
      {"evil\x1b]0;title\x07.net", nullptr, nullptr, false, {"KIVRO_SERVICE_HOST is not a host name"}},
  };
  for (const Case &c : cases) {
    Set("KIVRO_SERVICE_HOST", c.host);
    Set("KIVRO_NET_TIMEOUT", c.timeout);
    Set("KIVRO_SECRETS", c.secrets);
    ::testing::internal::CaptureStderr();
    // All three settings are checked even after one has failed: the row with three empty values
    // expects all three names in one message.
    const bool valid = CheckEnvironmentSettings();
    const std::string said = ::testing::internal::GetCapturedStderr();
    SCOPED_TRACE(said);
    EXPECT_EQ(valid, c.valid);
    // The loop below tests nothing for an empty list, so silence is compared here.
    if (c.said.empty()) {
      EXPECT_EQ(said, "");
    }
    for (const std::string &text : c.said) EXPECT_NE(said.find(text), std::string::npos) << text;
    // The escape character must not appear for any row; the one value that holds it is reported by
    // the variable's name alone.
    EXPECT_EQ(said.find('\x1b'), std::string::npos);
  }
}

}  // namespace
