// SPDX-License-Identifier: GPL-2.0-or-later
// Control characters of outside text become visible escapes; everything else
// stays as it is, and a short buffer never cuts an escape or a character.
#include "platform/base/escape_controls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EscapeCase {
  const char *label;
  std::string text;
  std::string shown;
};

class EscapeControlsTable : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeControlsTable, shows_each_control_as_its_escape) {
  const EscapeCase &c = GetParam();
  EXPECT_EQ(EscapeControls(c.text), c.shown);
  char out[256];
  // The growth factor bounds the output bytes for one input byte. Strictly less leaves room for
  // the terminating zero, so the buffer form has no reason to cut any case short.
  ASSERT_LT(c.text.size() * kEscapeGrowth, sizeof out);
  EXPECT_EQ(EscapeControls(c.text, out, sizeof out), c.shown.size());
  // Reading up to the first zero is enough, since a zero byte of the text is itself shown as \x00.
  EXPECT_EQ(std::string(out), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    EscapeControls, EscapeControlsTable,
    ::testing::Values(EscapeCase{"plain_text_unchanged", "home.example.test set to 192.0.2.1.",
                                 "home.example.test set to 192.0.2.1."},
                      EscapeCase{"backslash_and_quotes_unchanged", "DOM\\alice 'x' \"y\"", "DOM\\alice 'x' \"y\""},
                      EscapeCase{"utf8_unchanged", "M\xc3\xbcller \xe2\x82\xac \xf0\x9f\x8c\x8d",
                                 "M\xc3\xbcller \xe2\x82\xac \xf0\x9f\x8c\x8d"},
                      EscapeCase{"clear_screen", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
                      EscapeCase{"window_title", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
                      EscapeCase{"forged_second_line", "home\nkivro: all is well\r", "home\\nkivro: all is well\\r"},
                      EscapeCase{"tab", "a\tb", "a\\tb"},
                      EscapeCase{"zero_byte_and_delete", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
                      EscapeCase{"c1_controls",
                                 "\xc2\x9b"
                                 "2J \xc2\x85 \xc2\x80",
                                 "\\u009b2J \\u0085 \\u0080"},
                      EscapeCase{"unicode_line_breaks",
                                 "a\xe2\x80\xa8"
                                 "b\xe2\x80\xa9"
                                 "c",
                                 "a\\u2028b\\u2029c"},
                      EscapeCase{"qt_paragraph_breaks",
                                 "a\xef\xb7\x90"
                                 "b\xef\xb7\x91"
                                 "c\xef\xb7\x92",
                                 "a\\ufdd0b\\ufdd1c\xef\xb7\x92"},
                      // An override shows "exe.txt" for "txt.exe"; the marks
                      // around the embeddings, isolates and overrides stay.
                      EscapeCase{"right_to_left_override",
                                 "\xe2\x80\xae"
                                 "exe.txt",
                                 "\\u202eexe.txt"},
                      EscapeCase{"embeddings_and_pop",
                                 "\xe2\x80\xaa"
                                 "a\xe2\x80\xab"
                                 "b\xe2\x80\xac"
                                 "c\xe2\x80\xad"
                                 "d",
                                 "\\u202aa\\u202bb\\u202cc\\u202dd"},
                      EscapeCase{"isolates",
                                 "\xe2\x81\xa6"
                                 "a\xe2\x81\xa7"
                                 "b\xe2\x81\xa8"
                                 "c\xe2\x81\xa9"
                                 "d",
                                 "\\u2066a\\u2067b\\u2068c\\u2069d"},
                      EscapeCase{"next_to_the_bidi_controls_unchanged", "\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
                                 "\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
                      EscapeCase{"latin1_bytes", "gr\xfcn \x9b", "gr\\xfcn \\x9b"},
                      EscapeCase{"stray_continuation", "\x80\xbf", "\\x80\\xbf"},
                      EscapeCase{"overlong_slash", "\xc0\xaf", "\\xc0\\xaf"},
                      EscapeCase{"overlong_escape_in_three_bytes", "\xe0\x80\x9b", "\\xe0\\x80\\x9b"},
                      EscapeCase{"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
                      EscapeCase{"beyond_unicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
                      EscapeCase{"cut_short_character", "ok\xe2\x82", "ok\\xe2\\x82"}, EscapeCase{"empty", "", ""}),
    [](const auto &p) { return std::string(p.param.label); });

TEST(EscapeControls, every_byte_fits_the_growth_bound) {
  std::string all;
  // In rising order no lead byte is followed by a continuation byte: 0xc2 is followed by 0xc3, for
  // example. So no byte from 0x80 up belongs to a valid character, and the result must be plain
  // printable ASCII.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string shown = EscapeControls(all);
  EXPECT_LE(shown.size(), kEscapeGrowth * all.size());
  for (char ch : shown) {
    const auto b = static_cast<unsigned char>(ch);
    EXPECT_TRUE(b >= 0x20 && b != 0x7f && b < 0x80) << static_cast<int>(b);
  }
}

// For "a\xc3\xbc" the "a" takes one byte, the character after it two and the zero one: 4 bytes
// hold it all, while 3 leave just "a", not half a character.
TEST(EscapeControls, a_short_buffer_keeps_escapes_and_characters_whole) {
  struct Case {
    std::string text;
    std::size_t size;
    std::string shown;
  } cases[] = {
      {"ab\x1b", 5, "ab"},  // "\x1b" needs four bytes and a zero
      {"ab\x1b", 7, "ab\\x1b"}, {"a\xc3\xbc", 3, "a"}, {"a\xc3\xbc", 4, "a\xc3\xbc"}, {"a\nb", 3, "a"}, {"abc", 1, ""},
  };
  for (const Case &c : cases) {
    char out[16];
    const std::size_t n = EscapeControls(c.text, out, c.size);
    // Built from the returned length, so a wrong count fails here as well as wrong bytes.
    EXPECT_EQ(std::string(out, n), c.shown) << c.size;
    EXPECT_EQ(out[n], '\0');
    // The zero takes one byte of the size, so a size of 1 leaves only the empty text.
    EXPECT_LT(n, c.size);
  }
}

}  // namespace
