// SPDX-License-Identifier: GPL-2.0-or-later
// The cases of the UTF-8 cut, shared by the test of the rule and by the tests
// of the bounded copies that follow it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace utf8_cut_cases {

struct CutCase {
  const char *label;
  std::string text;
  std::size_t max_bytes;
  std::size_t kept;  // bytes of text that a cut to max_bytes keeps
};

inline const std::vector<CutCase> &Cases() {
  static const std::vector<CutCase> cases = {
      {"empty", "", 0, 0},
      {"nothing_allowed", "abc", 0, 0},
      {"fits_whole", "abc", 3, 3},
      {"ascii_cut", "abcdef", 3, 3},
      {"two_byte_not_split", std::string(78, 'a') + "\xc3\xa4", 79, 78},
      {"two_byte_fits", std::string(77, 'a') + "\xc3\xa4", 79, 79},
      {"three_byte_after_lead", "\xe2\x82\xac", 1, 0},
      {"three_byte_before_last", "\xe2\x82\xac", 2, 0},
      {"four_byte_after_lead", "aaa\xf0\x9f\x98\x80", 4, 3},
      {"four_byte_before_last", "aaa\xf0\x9f\x98\x80", 6, 3},
      {"four_byte_fits", "aaa\xf0\x9f\x98\x80", 7, 7},
      {"four_byte_at_the_address_limit", std::string(13, 'a') + "\xf0\x9f\x98\x80", 15, 13},
      // Bytes that belong to no character are characters of their own.
      {"lone_continuations", "\x80\x80\x80\x80\x80", 4, 4},
      {"lone_continuations_short", "\x80\x80\x80\x80\x80", 3, 3},
      {"continuation_beyond_two_byte", "\xc3\xa4\x80\x80", 3, 3},
      {"continuation_beyond_three_byte", "\xe2\x82\xac\x80", 3, 3},
      {"continuation_beyond_four_byte", "\xf0\x9f\x98\x80\x80", 4, 4},
      {"lead_then_ascii",
       "\xc3"
       "a",
       1, 1},
      {"lead_cut_short_is_left_out", "ab\xe2\x82", 3, 2},
      {"c0_starts_no_character", "\xc0\x80", 1, 1},
      {"f5_starts_no_character", "\xf5\x80\x80\x80", 2, 2},
      {"ff_starts_no_character", "\xff\x80", 1, 1},
      {"latin1_umlaut", "M\xfcller", 2, 2},
      {"latin1_lead_before_ascii",
       "\xe4"
       "b",
       1, 1},
  };
  return cases;
}

}  // namespace utf8_cut_cases
