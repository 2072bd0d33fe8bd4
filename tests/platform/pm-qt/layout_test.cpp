// SPDX-License-Identifier: GPL-2.0-or-later
// The display's pure conversions: desktop and screen, frames, rows,
// mnemonics, and offsets into a multi-line field.
#include "platform/pm-qt/layout.h"

#include <gtest/gtest.h>

#include "platform/pm/pm_win.h"

namespace kivro_qt {
namespace {

TEST(Layout, desktop_and_screen_places_round_trip) {
  struct Case {
    LONG x, y, cx, cy, desktop_cy;
    TopLeftRect screen;
  } cases[] = {
      {0, 0, 100, 50, 768, {0, 718, 100, 50}},          // bottom left of the desktop
      {10, 718, 100, 50, 768, {10, 0, 100, 50}},        // touching the top
      {-20, -10, 300, 200, 600, {-20, 410, 300, 200}},  // partly off the screen
  };
  for (const Case &c : cases) {
    const TopLeftRect r = DesktopToScreen(c.x, c.y, c.cx, c.cy, c.desktop_cy);
    EXPECT_EQ(r, c.screen);
    LONG x = 0, y = 0;
    ScreenToDesktop(r, c.desktop_cy, &x, &y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

TEST(Layout, frame_decorations_follow_the_flags) {
  struct Case {
    ULONG flags;
    LONG border, title;
  } cases[] = {
      {FCF_TITLEBAR | FCF_SIZEBORDER, kSizeBorderWidth, kTitleBarHeight},
      {FCF_DLGBORDER, kDlgBorderWidth, 0},
      {FCF_BORDER | FCF_TITLEBAR, kThinBorderWidth, kTitleBarHeight},
      {FCF_SIZEBORDER | FCF_DLGBORDER, kSizeBorderWidth, 0},
      {0, 0, 0},
  };
  for (const Case &c : cases) {
    const Decorations d = FrameDecorations(c.flags);
    EXPECT_EQ(d.border, c.border) << c.flags;
    EXPECT_EQ(d.title_bar, c.title) << c.flags;
    LONG cx = 0, cy = 0, ox = 0, oy = 0;
    ClientSizeOf(d, 500, 400, &cx, &cy);
    OuterSizeOf(d, cx, cy, &ox, &oy);
    EXPECT_EQ(ox, 500);
    EXPECT_EQ(oy, 400);
  }
  LONG cx = 0, cy = 0;
  ClientSizeOf(FrameDecorations(FCF_TITLEBAR | FCF_SIZEBORDER), 0, 0, &cx, &cy);
  EXPECT_EQ(cx, 0) << "a frame not yet placed has no negative client";
  EXPECT_EQ(cy, 0);
}

TEST(Layout, rows_grow_around_their_middle) {
  struct Case {
    LONG top, cy, needed;
    TopLeftRect expected;
  } cases[] = {
      {100, 17, 25, {5, 96, 50, 25}},   // grows 4 up, 4 down
      {100, 17, 24, {5, 97, 50, 24}},   // an odd pixel goes below
      {100, 30, 25, {5, 100, 50, 30}},  // high enough: unchanged
  };
  for (const Case &c : cases) {
    EXPECT_EQ(RowPlacement(5, c.top, 50, c.cy, c.needed), c.expected);
  }
  // Rows 27 pixels apart stay apart at 25 pixels each.
  const TopLeftRect upper = RowPlacement(0, 100, 10, 17, 25);
  const TopLeftRect lower = RowPlacement(0, 127, 10, 17, 25);
  EXPECT_LE(upper.y + upper.height, lower.y);
}

TEST(Layout, rows_grow_only_into_their_half_of_the_gap) {
  // Room: half the gap to the nearest control above and below that shares
  // columns; controls beside it, or overlapping it, leave the room alone.
  const TopLeftRect self{100, 100, 200, 17};
  struct RoomCase {
    const char *label;
    std::vector<TopLeftRect> others;
    RowRoom expected;
  };
  const RoomCase rooms[] = {
      {"alone", {}, {}},
      {"field_above_and_below", {{100, 73, 200, 17}, {100, 127, 200, 17}}, {5, 5}},
      {"nearest_counts", {{100, 40, 200, 17}, {120, 90, 50, 4}}, {3, RowRoom::kUnboundedRoom}},
      {"beside_does_not_count", {{0, 110, 90, 17}, {310, 95, 40, 17}}, {}},
      {"overlapping_does_not_count", {{150, 105, 20, 20}}, {}},
  };
  for (const RoomCase &c : rooms) EXPECT_EQ(RoomAround(self, c.others), c.expected) << c.label;

  struct HeightCase {
    const char *label;
    LONG cy, needed, least;
    RowRoom room;
    LONG expected;
  };
  const HeightCase heights[] = {
      {"needs_no_more", 17, 15, 12, {}, 17},
      {"free_takes_what_it_needs", 17, 25, 18, {}, 25},
      {"held_to_its_room", 17, 25, 18, {2, 6}, 21},
      {"never_below_the_least_that_shows_text", 17, 25, 20, {1, 1}, 20},
      {"never_below_its_template", 17, 25, 10, {0, 0}, 17},
  };
  for (const HeightCase &c : heights) EXPECT_EQ(RowHeight(c.cy, c.needed, c.least, c.room), c.expected) << c.label;

  // Two fields 27 pixels apart, each wanting 25, grow into their halves only.
  const TopLeftRect upper{0, 100, 50, 17}, lower{0, 127, 50, 17};
  const LONG upper_height = RowHeight(17, 25, 18, RoomAround(upper, {lower}));
  const LONG lower_height = RowHeight(17, 25, 18, RoomAround(lower, {upper}));
  const TopLeftRect upper_placed = RowPlacement(0, 100, 50, 17, upper_height);
  const TopLeftRect lower_placed = RowPlacement(0, 127, 50, 17, lower_height);
  EXPECT_LE(upper_placed.y + upper_placed.height, lower_placed.y);
}

// Fields and their labels as a reader pairs them: the nearest text to the
// left in the row, else one just above; a text elsewhere labels nothing.
TEST(Layout, fields_pair_with_the_label_left_of_them_or_above) {
  auto place = [](LONG x, LONG y, LONG cx, LONG cy, bool is_label) {
    return LabelPlace{TopLeftRect{x, y, cx, cy}, is_label, !is_label};
  };
  const std::vector<LabelPlace> page = {
      place(10, 20, 55, 16, true),    // 0 "Login:"
      place(10, 46, 55, 16, true),    // 1 "Password:"
      place(75, 20, 165, 16, false),  // 2 login field: label 0
      place(75, 46, 165, 16, false),  // 3 password field: label 1
      place(10, 80, 55, 16, true),    // 4 a radio button "Local:"
      place(85, 80, 55, 16, false),   // 5 a list in its row: label 4
      place(160, 80, 80, 16, false),  // 6 a field after the list: still label 4
      place(10, 110, 40, 16, true),   // 7 "Logbook", above the multi-line field
      place(5, 126, 240, 90, false),  // 8 the multi-line field: label 7
      place(5, 260, 40, 16, false),   // 9 a field with no text left of it or above: none
      place(60, 260, 40, 16, true),   // 10 a text to its right labels nothing
  };
  const std::vector<int> expected = {-1, -1, 0, 1, -1, 4, 4, -1, 7, -1, -1};
  EXPECT_EQ(PairLabels(page), expected);
}

// The User page's Account group in template order: "Group:" first, though
// "Host:" stands above it. A reader meets the rows from the top, each from
// the left, and a group's frame holds the controls whose middles it holds.
TEST(Layout, controls_are_read_row_by_row_and_belong_to_the_group_around_them) {
  const std::vector<TopLeftRect> page = {
      {5, 100, 240, 80},   // 0 the group box "Account", its title on its top line
      {10, 156, 55, 16},   // 1 radio "Group:"
      {10, 110, 55, 16},   // 2 radio "Host:"
      {19, 133, 46, 16},   // 3 "Domain:"
      {75, 110, 165, 18},  // 4 the host field, a little taller than its label
      {75, 133, 165, 16},  // 5 the domain field
      {75, 156, 165, 16},  // 6 the group field
      {10, 200, 40, 28},   // 7 a button below the group
      {5, 10, 240, 60},    // 8 the group box "ID"
      {10, 20, 55, 16},    // 9 "Login:"
      {75, 19, 165, 18},   // 10 the login field
  };
  EXPECT_EQ(ReadingOrder(page), (std::vector<int>{8, 9, 10, 0, 2, 4, 3, 5, 1, 6, 7}));
  EXPECT_TRUE(ReadingOrder({}).empty());

  const std::vector<TopLeftRect> groups = {page[0], page[8], {0, 0, 250, 250}};
  std::vector<TopLeftRect> controls(page.begin() + 1, page.begin() + 8);
  controls.push_back(page[9]);
  controls.push_back({300, 20, 10, 10});  // outside every frame
  EXPECT_EQ(ContainingGroups(groups, controls), (std::vector<int>{0, 0, 0, 0, 0, 0, 2, 1, -1}))
      << "the innermost frame holds a control";
}

TEST(Layout, mnemonics_become_qt_marks) {
  struct Case {
    const char *text, *qt, *plain;
  } cases[] = {
      {"~Next >", "&Next >", "Next >"},
      {"<~Back", "<&Back", "<Back"},
      {"Salt & pepper", "Salt && pepper", "Salt & pepper"},
      {"~Save & go", "&Save && go", "Save & go"},
      {"Trailing~", "Trailing", "Trailing"},
      {"", "", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(MnemonicToQt(c.text), c.qt) << c.text;
    EXPECT_EQ(StripMnemonic(c.text), c.plain) << c.text;
  }
}

// "ä" is two bytes and one position; "😀" four bytes and two positions (a
// surrogate pair); "\r\n" two bytes and one position.
constexpr const char *kMleText = "ab\r\n\xC3\xA4x\n\xF0\x9F\x98\x80z";

TEST(Layout, mle_offsets_map_bytes_to_positions) {
  EXPECT_EQ(MleDisplayText(kMleText), "ab\n\xC3\xA4x\n\xF0\x9F\x98\x80z");
  struct Case {
    ULONG byte;
    LONG position;
  } cases[] = {{0, 0}, {2, 2}, {4, 3}, {6, 4}, {7, 5}, {8, 6}, {12, 8}, {13, 9}};
  for (const Case &c : cases) {
    EXPECT_EQ(MleDisplayPosition(kMleText, c.byte), c.position) << c.byte;
    EXPECT_EQ(MleByteOffset(kMleText, c.position), c.byte) << c.position;
  }
  // Offsets inside a character or a line end go to its start.
  EXPECT_EQ(MleDisplayPosition(kMleText, 3), 2);   // between \r and \n
  EXPECT_EQ(MleDisplayPosition(kMleText, 5), 3);   // inside "ä"
  EXPECT_EQ(MleDisplayPosition(kMleText, 10), 6);  // inside the emoji
  EXPECT_EQ(MleByteOffset(kMleText, 7), 8u) << "inside a surrogate pair: the character's start";
  EXPECT_EQ(MleByteOffset(kMleText, 99), 13u);
  // Counted from the end, every offset, inside characters and line ends too,
  // gives the position counted from the front.
  const std::string_view text(kMleText);
  const LONG length = MleDisplayPosition(text, static_cast<ULONG>(text.size()));
  for (ULONG byte = 0; byte <= text.size() + 1; ++byte) {
    EXPECT_EQ(MleDisplayPositionFromEnd(text, byte, length), MleDisplayPosition(text, byte)) << byte;
  }
}

TEST(Layout, mle_bytes_that_are_not_utf8_take_one_position_each) {
  // The lengths that Qt's UTF-8 decoding gives these texts: a byte that
  // belongs to no character becomes one replacement character.
  struct Case {
    const char *text;
    LONG length;
  } cases[] = {
      {"\xC3\xA4\x80", 2},  // a continuation byte beyond "ä"
      {"a\x80\x80", 3},     // continuation bytes without a lead byte
      {"\xC0\x80", 2},      // C0 starts no character
      {"\xF5\x80", 2},      // nor does F5, though it looks like a four-byte lead
  };
  for (const Case &c : cases) {
    const std::string_view text(c.text);
    EXPECT_EQ(MleDisplayPosition(text, static_cast<ULONG>(text.size())), c.length) << c.text;
  }
}

TEST(Layout, text_diffs_keep_whole_characters_and_line_ends) {
  struct Case {
    const char *old_text, *new_text;
    TextEdit edit;
  } cases[] = {
      // A logbook line inserted at the top.
      {"one\r\n", "two\r\none\r\n", {0, 0, "two\r\n"}},
      {"one\r\n", "one\r\ntwo\r\n", {5, 0, "two\r\n"}},
      {"abc", "abc", {3, 0, ""}},
      {"", "x", {0, 0, "x"}},
      {"x", "", {0, 1, ""}},
      // "ä" (C3 A4) and "ö" (C3 B6) share their first byte: never split it.
      {"\xC3\xA4", "\xC3\xB6", {0, 2, "\xC3\xB6"}},
      // A "\r" kept while "\n" is inserted would split a line end.
      {"a\rb", "a\r\nb", {1, 1, "\r\n"}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(DiffTexts(c.old_text, c.new_text), c.edit) << c.old_text << " -> " << c.new_text;
    const TextEdit e = DiffTexts(c.old_text, c.new_text);
    std::string rebuilt =
        std::string(c.old_text).substr(0, e.prefix) + e.inserted + std::string(c.old_text).substr(e.prefix + e.removed);
    EXPECT_EQ(rebuilt, c.new_text);
  }
}

}  // namespace
}  // namespace kivro_qt
