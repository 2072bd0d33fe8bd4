// SPDX-License-Identifier: GPL-2.0-or-later
// The help file reader on good and damaged input.
#include "platform/pm/help_file.h"

#include <gtest/gtest.h>

namespace {

using pm::HelpDocument;
using pm::ParseHelpFile;

// A well-formed text leaves no problems: the comment and blank line ahead of the first panel are
// passed over, CRLF and LF endings mix, and the last line counts although no newline ends it.
TEST(HelpFile, reads_panels_and_paragraphs) {
  const char *text =
      "# kivro help\r\n"
      "\n"
      ".panel 260 User Info\r\n"
      "Enter your login\r\n"
      "  and password.\n"
      "\n"
      "\n"
      "Second paragraph.\n"
      ".panel 270 Host Info\n"
      "Where the address comes from.";
  HelpDocument doc;
  auto problems = ParseHelpFile(text, &doc);
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(doc.panels.size(), 2u);
  EXPECT_EQ(doc.panels[0].id, 260u);
  EXPECT_EQ(doc.panels[0].title, "User Info");
  // Lines of one paragraph are joined by a single space, the indent of the second one gone, and
  // two blank lines in a row make one break, not an empty paragraph.
  const std::vector<std::string> paragraphs = {"Enter your login and password.", "Second paragraph."};
  EXPECT_EQ(doc.panels[0].paragraphs, paragraphs);
  ASSERT_NE(pm::FindHelpPanel(doc, 270), nullptr);
  EXPECT_EQ(pm::FindHelpPanel(doc, 270)->paragraphs.size(), 1u);
  EXPECT_EQ(pm::FindHelpPanel(doc, 290), nullptr);
}

TEST(HelpFile, damaged_input_keeps_what_can_be_read) {
  struct Case {
    const char *name;
    // A std::string and not a char pointer, because the NUL case needs an explicit length: 11
    // bytes of heading and 11 of text, where a plain literal would end at the NUL.
    std::string text;
    std::vector<ULONG> panels;  // ids kept
    ULONG problem_line;         // line of the first problem
  } cases[] = {
      {"text before the first panel", "stray\n.panel 1 A\nx\n", {1}, 1},
      {"a panel number that is no number", ".panel x Bad\nlost\n.panel 2 B\nkept\n", {2}, 1},
      {"a panel number out of range", ".panel 70000 Big\n.panel 3 C\n", {3}, 1},
      {"a panel number of 0", ".panel 0 Zero\n.panel 3 C\n", {3}, 1},
      {"a repeated panel", ".panel 4 D\na\n.panel 4 Again\nb\n", {4}, 3},
      {"bytes that are not UTF-8", ".panel 5 E\nbad \xFF\xC3 end\n", {5}, 2},
      {"a NUL byte", std::string(".panel 6 F\nnul \0 here\n", 22), {6}, 2},
      {"an empty file", "", {}, 0},
      {"only comments", "# nothing\n# more\n", {}, 0},
      {"a truncated character at the end", ".panel 7 G\nend \xE2\x82", {7}, 2},
  };
  for (const Case &c : cases) {
    HelpDocument doc;
    auto problems = ParseHelpFile(c.text, &doc);
    std::vector<ULONG> ids;
    for (const auto &p : doc.panels) ids.push_back(p.id);
    EXPECT_EQ(ids, c.panels) << c.name;
    ASSERT_FALSE(problems.empty()) << c.name;
    EXPECT_EQ(problems[0].line, c.problem_line) << c.name;
    for (const auto &p : doc.panels) {
      for (const auto &para : p.paragraphs) {
        EXPECT_EQ(para.find('\0'), std::string::npos) << c.name;
      }
    }
  }
}

TEST(HelpFile, replaced_bytes_become_the_replacement_character) {
  HelpDocument doc;
  // Both hex escapes end at the z because it is no hex digit; a letter from a to f there would be
  // read as part of the escape.
  ParseHelpFile(".panel 1 A\na\xFFz\n", &doc);
  ASSERT_EQ(doc.panels.size(), 1u);
  EXPECT_EQ(doc.panels[0].paragraphs[0], "a\xEF\xBF\xBDz");
}

TEST(HelpFile, a_file_too_large_is_not_read) {
  HelpDocument doc;
  // The heading puts the text 11 bytes over the limit, and then not even the valid panel at its
  // start is kept.
  std::string big = ".panel 1 A\n" + std::string(pm::kHelpFileLimit, 'x');
  auto problems = ParseHelpFile(big, &doc);
  EXPECT_TRUE(doc.panels.empty());
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems[0].line, 0u);
}

}  // namespace
