// SPDX-License-Identifier: GPL-2.0-or-later
// Insertion and the line cap of the multi-line field's text.
#include "platform/pm/mle_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// Edits print as what they do.
void PrintTo(const MleEdit &e, std::ostream *os) {
  *os << "{offset " << e.offset << ", removed " << e.removed << ", \"" << e.inserted << "\"}";
}

namespace {

using pm::MleInsert;
using pm::MleText;

/// The text that the edits make of text.
std::string Replayed(std::string text, const std::vector<MleEdit> &edits) {
  for (const MleEdit &e : edits) text.replace(e.offset, e.removed, e.inserted);
  return text;
}

MleText Lines(const char *text, ULONG cursor) {
  MleText mle;
  pm::MleSetText(mle, text, 0);
  pm::MleSetSelection(mle, cursor, cursor);
  return mle;
}

TEST(MleText, inserts_replace_the_selection_and_leave_the_point_behind) {
  MleText mle = Lines("abc\ndef\n", 0);
  pm::MleSetSelection(mle, 4, 7);
  MleInsert(mle, "XY", 0);
  EXPECT_EQ(mle.text, "abc\nXY\n");
  EXPECT_EQ(mle.cursor, 6u);
  EXPECT_EQ(mle.anchor, 6u);
  EXPECT_EQ(pm::MleLineCount(mle), 2u);
  pm::MleSetSelection(mle, 100, 100);
  EXPECT_EQ(mle.cursor, mle.text.size()) << "kept within the text";
}

TEST(MleText, the_cap_drops_the_lines_farthest_from_the_insert) {
  struct Case {
    const char *name;
    const char *before;
    ULONG at;
    const char *insert;
    ULONG limit;
    const char *after;
  } cases[] = {
      {"at the top the oldest go at the bottom", "b\nc\nd\n", 0, "a\n", 3, "a\nb\nc\n"},
      {"at the bottom the top goes", "a\nb\nc\n", 6, "d\n", 3, "b\nc\nd\n"},
      {"an unterminated last line counts", "b\nc", 0, "a\n", 2, "a\nb\n"},
      {"in the middle the farther end goes", "a\nb\nc\nd\ne\n", 2, "X\n", 5, "a\nX\nb\nc\nd\n"},
      {"a stamp joins its line and adds none", "a\nb\n", 0, "12:00 ", 2, "12:00 a\nb\n"},
      {"too long alone: its own end goes", "", 0, "1\n2\n3\n4\n", 2, "1\n2\n"},
      {"no limit keeps everything", "a\nb\n", 0, "c\n", 0, "c\na\nb\n"},
  };
  for (const Case &c : cases) {
    MleText mle = Lines(c.before, c.at);
    const ULONG serial = mle.serial;
    MleInsert(mle, c.insert, c.limit);
    EXPECT_EQ(mle.text, c.after) << c.name;
    EXPECT_LE(mle.cursor, mle.text.size()) << c.name;
    if (c.limit != 0) {
      EXPECT_LE(pm::MleLineCount(mle), c.limit) << c.name;
    }
    // The recorded edits turn the old text into the new one, numbered on.
    EXPECT_EQ(Replayed(c.before, mle.latest), mle.text) << c.name;
    EXPECT_EQ(mle.serial - serial, mle.latest.size()) << c.name;
  }
}

TEST(MleText, at_the_limit_a_line_at_the_top_is_two_small_edits) {
  // A logbook at its limit: the new line goes in at the top and the oldest
  // goes at the bottom, each an edit of its own size, never the whole text.
  std::string text;
  for (int i = 0; i < 5; ++i) text += "line " + std::to_string(i) + "\r\n";
  MleText mle = Lines(text.c_str(), 0);
  MleInsert(mle, "new\r\n", 5);
  EXPECT_EQ(mle.text, "new\r\nline 0\r\nline 1\r\nline 2\r\nline 3\r\n");
  const std::vector<MleEdit> expected = {{0, 0, "new\r\n"}, {static_cast<ULONG>(mle.text.size()), 8, ""}};
  EXPECT_EQ(mle.latest, expected);
  EXPECT_EQ(pm::MleLineCount(mle), 5u);
  // Appended at the bottom, the first line goes at the top.
  pm::MleSetSelection(mle, static_cast<ULONG>(mle.text.size()), static_cast<ULONG>(mle.text.size()));
  MleInsert(mle, "end\r\n", 5);
  const std::vector<MleEdit> appended = {{37, 0, "end\r\n"}, {0, 5, ""}};
  EXPECT_EQ(mle.latest, appended);
  EXPECT_EQ(mle.text, "line 0\r\nline 1\r\nline 2\r\nline 3\r\nend\r\n");
  EXPECT_EQ(mle.cursor, mle.text.size());
}

TEST(MleText, the_insertion_point_follows_dropped_lines_at_the_top) {
  MleText mle = Lines("a\nb\nc\n", 6);
  MleInsert(mle, "d\n", 3);
  EXPECT_EQ(mle.text, "b\nc\nd\n");
  EXPECT_EQ(mle.cursor, 6u) << "still right behind the inserted line";
}

TEST(MleText, offsets_never_split_a_character) {
  MleText mle = Lines("\xC3\xBC\xC3\xBC", 0);
  pm::MleSetSelection(mle, 1, 3);
  EXPECT_EQ(mle.anchor, 0u);
  EXPECT_EQ(mle.cursor, 2u);
}

}  // namespace
