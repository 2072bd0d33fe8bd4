// SPDX-License-Identifier: GPL-2.0-or-later
// The one rule for cutting UTF-8 text: never inside a character, and every
// byte that belongs to no character counts as one.
#include "platform/base/utf8_cut.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/platform/base/utf8_cut_cases.h"

namespace {

using utf8_cut_cases::CutCase;

class Utf8CutTable : public ::testing::TestWithParam<CutCase> {};

TEST_P(Utf8CutTable, keeps_the_longest_prefix_that_ends_between_characters) {
  const CutCase &c = GetParam();
  EXPECT_EQ(Utf8Cut(c.text, c.max_bytes), c.kept);
}

INSTANTIATE_TEST_SUITE_P(Utf8Cut, Utf8CutTable, ::testing::ValuesIn(utf8_cut_cases::Cases()),
                         [](const auto &p) { return std::string(p.param.label); });

TEST(Utf8Cut, in_well_formed_text_every_cut_is_the_nearest_character_start) {
  // "a", "ä", "€", "😀", "b": the characters start at bytes 0, 1, 3, 6 and 10.
  const std::string_view text =
      "a\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80"
      "b";
  const std::size_t starts[] = {0, 1, 3, 6, 10, 11};
  for (std::size_t max = 0; max <= text.size() + 1; ++max) {
    std::size_t expected = 0;
    for (std::size_t s : starts)
      if (s <= max) expected = s;
    EXPECT_EQ(Utf8Cut(text, max), expected) << "max " << max;
    EXPECT_EQ(SplitsUtf8Character(text, max), max <= text.size() && expected != max) << "at " << max;
  }
}

TEST(Utf8Cut, a_text_that_starts_inside_a_character_has_no_lead_byte_to_step_back_to) {
  // A view onto the middle of a character: the search for its lead byte stops
  // at the view's first byte, and the continuation bytes count one each.
  const std::string whole = "\xf0\x9f\x98\x80";
  EXPECT_EQ(Utf8Cut(std::string_view(whole).substr(1), 2), 2u);
}

}  // namespace
