// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/answer_parse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks the three text helpers for answers: ScanStatus finds and reads a status number within a
// byte count, LastLine points behind the last line end, and PercentEncode writes escapes into a
// bounded buffer. They are tested apart from one another, with tables of inputs and expected
// results.
TEST(AnswerParse, status_scan_stops_at_r_and_honours_zero_bytes) {
  struct Case {
    std::string answer;  // the zero behind it is added
    bool found;
    std::int32_t status;
  };
  const Case cases[] = {
      {"status=1", true, 1},
      {"status=", true, 0},
      {"status", false, 0},
      {"statu", false, 0},
      {"sstatus=3", true, 3},
      {std::string("stat\0us=1", 9), false, 0},
      {std::string("status=\0"
                   "5",
                   9),
       true, 0},
      {"status=-2147483648", true, INT32_MIN},
      {"status=-99999999999", true, INT32_MIN},
      {"status=+", true, 0},
      {"status= \n\r\v\f7", true, 7},
  };
  for (const Case &c : cases) {
    // The added zero is part of the length handed over. The start value of -100 is in no case, so
    // a status left unwritten shows.
    const std::string bytes = c.answer + '\0';
    std::int32_t status = -100;
    EXPECT_EQ(ScanStatus(bytes.data(), static_cast<std::int32_t>(bytes.size()), &status), c.found) << c.answer;
    if (c.found) {
      EXPECT_EQ(status, c.status) << c.answer;
    }
  }
  // Positions beyond r are not looked at.
  const char bytes[] = "ab\0status=9";
  // The count of 3 covers a, b and the zero, so the complete status text behind them must not be
  // found.
  std::int32_t status = 0;
  EXPECT_FALSE(ScanStatus(bytes, 3, &status));
}

TEST(AnswerParse, last_line) {
  EXPECT_EQ(LastLine("no line end"), nullptr);
  EXPECT_STREQ(LastLine("a\nb\nc"), "c");
  EXPECT_STREQ(LastLine("a\n"), "");
}

TEST(AnswerParse, percent_encoding_keeps_only_unreserved_bytes) {
  struct Case {
    const char *in;
    const char *out;
  };
  const Case cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b&c=d", "a%20b%26c%3Dd"},
      {"%+/?#:@!$'()*,;[]", "%25%2B%2F%3F%23%3A%40%21%24%27%28%29%2A%2C%3B%5B%5D"},
      {"\r\n\t\x7f", "%0D%0A%09%7F"},
      {"\xC3\xA4\xFF", "%C3%A4%FF"},
  };
  for (const Case &c : cases) {
    char out[128];
    EXPECT_EQ(PercentEncode(out, sizeof out, c.in), std::strlen(c.out)) << c.in;
    EXPECT_STREQ(out, c.out) << c.in;
  }
  // A small destination is cut at a whole escape, never mid-escape.
  char small[6];
  // "a%26" takes 4 bytes and its zero a fifth. The sixth cannot hold another three-byte escape, so
  // the second & is dropped and the result is 4.
  EXPECT_EQ(PercentEncode(small, sizeof small, "a&&"), 4u);
  EXPECT_STREQ(small, "a%26");
}

}  // namespace
