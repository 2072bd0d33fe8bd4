// Insertion and the line cap of the multi-line field's text.
#include <gtest/gtest.h>

#include "platform/pm/mle_text.h"

namespace {

using pm::MleInsert;
using pm::MleText;

MleText Lines(const char *text, ULONG cursor) {
  MleText mle;
  pm::MleSetText(mle, text, 0);
  pm::MleSetSelection(mle, cursor, cursor);
  return mle;
}

TEST(MleText, InsertsReplaceTheSelectionAndLeaveThePointBehind) {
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

TEST(MleText, TheCapDropsTheLinesFarthestFromTheInsert) {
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
    MleInsert(mle, c.insert, c.limit);
    EXPECT_EQ(mle.text, c.after) << c.name;
    EXPECT_LE(mle.cursor, mle.text.size()) << c.name;
    if (c.limit != 0) {
      EXPECT_LE(pm::MleLineCount(mle), c.limit) << c.name;
    }
  }
}

TEST(MleText, TheInsertionPointFollowsDroppedLinesAtTheTop) {
  MleText mle = Lines("a\nb\nc\n", 6);
  MleInsert(mle, "d\n", 3);
  EXPECT_EQ(mle.text, "b\nc\nd\n");
  EXPECT_EQ(mle.cursor, 6u) << "still right behind the inserted line";
}

TEST(MleText, OffsetsNeverSplitACharacter) {
  MleText mle = Lines("\xC3\xBC\xC3\xBC", 0);
  pm::MleSetSelection(mle, 1, 3);
  EXPECT_EQ(mle.anchor, 0u);
  EXPECT_EQ(mle.cursor, 2u);
}

}  // namespace
