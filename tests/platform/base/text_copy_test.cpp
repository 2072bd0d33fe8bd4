// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/text_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "state/client_state.h"
#include "tests/platform/base/utf8_cut_cases.h"

namespace {

struct CopyCase {
  const char *label;
  std::string input;
  std::size_t size;
  std::string expected;
};

class TextCopyTable : public ::testing::TestWithParam<CopyCase> {};

TEST_P(TextCopyTable, keeps_what_fits_and_never_writes_past_the_buffer) {
  const CopyCase &c = GetParam();
  // A guard band behind the destination catches any write past size.
  std::string buffer(c.size + 16, '\x7f');
  const std::size_t n = CopyText(buffer.data(), c.size, c.input.c_str());
  EXPECT_EQ(n, c.expected.size());
  EXPECT_EQ(std::string(buffer.data()), c.expected);
  for (std::size_t i = c.size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '\x7f') << "byte " << i;
}

const std::string k79(79, 'a');
const std::string k80(80, 'b');
const std::string k15 = "255.255.255.255";

INSTANTIATE_TEST_SUITE_P(
    TextCopy, TextCopyTable,
    ::testing::Values(
        CopyCase{"empty", "", 80, ""}, CopyCase{"79_fit_whole", k79, 80, k79},
        CopyCase{"80_cut_to_79", k80, 80, std::string(79, 'b')},
        CopyCase{"long_cut_to_79", std::string(500, 'c'), 80, std::string(79, 'c')},
        CopyCase{"address_15_fits", k15, 16, k15}, CopyCase{"address_16_cut_to_15", k15 + "9", 16, k15},
        // "ä" is two bytes: at the limit it is left out whole, not split.
        CopyCase{"two_byte_char_not_split", std::string(78, 'a') + "\xc3\xa4", 80, std::string(78, 'a')},
        CopyCase{"two_byte_char_fits", std::string(77, 'a') + "\xc3\xa4", 80, std::string(77, 'a') + "\xc3\xa4"},
        // A four-byte character that would straddle the limit goes whole.
        CopyCase{"four_byte_char_not_split", std::string(13, 'a') + "\xf0\x9f\x98\x80", 16, std::string(13, 'a')},
        CopyCase{"size_one_gives_empty", "abc", 1, ""}),
    [](const auto &p) { return std::string(p.param.label); });

TEST(TextCopy, copy_n_stops_at_the_count_and_at_a_zero_byte) {
  char out[16];
  EXPECT_EQ(CopyTextN(out, sizeof out, "abcdef", 3), 3u);
  EXPECT_STREQ(out, "abc");
  const char with_zero[] = "ab\0cd";
  EXPECT_EQ(CopyTextN(out, sizeof out, with_zero, 5), 2u);
  EXPECT_STREQ(out, "ab");
}

TEST(TextCopy, a_text_copied_onto_itself_is_cut_in_place) {
  char text[8] = "ab\303\244cde";  // "ä" in octal: a hex escape would take the "c" along
  EXPECT_EQ(CopyText(text, 4, text), 2u);
  EXPECT_STREQ(text, "ab");
  char shifted[8] = "xabcdef";
  EXPECT_EQ(CopyText(shifted, sizeof shifted, shifted + 1), 6u);
  EXPECT_STREQ(shifted, "abcdef");
}

TEST(TextCopy, cuts_where_the_utf8_cut_does) {
  for (const utf8_cut_cases::CutCase &c : utf8_cut_cases::Cases()) {
    const std::size_t size = c.max_bytes + 1;
    EXPECT_EQ(FitText(c.text.c_str(), c.text.size(), size), c.kept) << c.label;
    std::string buffer(size + 16, '\x7f');
    EXPECT_EQ(CopyTextN(buffer.data(), size, c.text.c_str(), c.text.size()), c.kept) << c.label;
    EXPECT_EQ(std::string(buffer.data()), c.text.substr(0, c.kept)) << c.label;
    for (std::size_t i = size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '\x7f') << c.label << " byte " << i;
  }
}

TEST(TextCopy, utf8_check_takes_only_well_formed_text) {
  struct Case {
    const char *label;
    std::string bytes;
    bool utf8;
  };
  const Case cases[] = {
      {"empty", "", true},
      {"ASCII with controls", "a\tb\r\n", true},
      {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true},
      {"the last code point", "\xf4\x8f\xbf\xbf", true},
      {"Latin-1", "M\xfcller", false},
      {"a lone continuation byte", "\x80", false},
      {"cut short at the end", "ab\xe2\x82", false},
      {"overlong two bytes", "\xc0\xaf", false},
      {"overlong three bytes", "\xe0\x80\xaf", false},
      {"overlong four bytes", "\xf0\x80\x80\xaf", false},
      {"a surrogate", "\xed\xa0\x80", false},
      {"past U+10FFFF", "\xf4\x90\x80\x80", false},
      {"no lead byte past F4", "\xf5\x80\x80\x80", false},
  };
  for (const Case &c : cases) EXPECT_EQ(IsUtf8Text(c.bytes.data(), c.bytes.size()), c.utf8) << c.label;
}

}  // namespace
