// SPDX-License-Identifier: GPL-2.0-or-later
// The core's table for the display module: texts and handles copied into the
// caller's buffers, counts and fields that match window_query.h.
#include "platform/pm/display_core.h"

#include <string>
#include <vector>

#include "platform/pm/window_query.h"
#include "tests/platform/pm/pm_fixture.h"

namespace {

// Reads windows through the core's function table and compares the answers with the queries of
// window_query.h, which serve as the reference. Texts and handles follow one protocol: the caller
// passes a buffer and its size, the core fills at most that much and returns the whole length or
// count. Text therefore asks twice, for the length and then for the bytes, and Texts repeats this
// for each index below a count taken from the matching info struct. Both ways of asking must see
// the same window, so nothing may change it between the two.
class DisplayCoreTest : public PmTest {
 protected:
  void SetUp() override {
    PmTest::SetUp();
    dlg_ = LoadAllControls();
  }
  // The text through the table, read with a buffer of exactly its length.
  std::string Text(HWND hwnd, DisplayText kind, ULONG index = 0) {
    // A null buffer of size 0 is a plain question for the length.
    const ULONG length = core_.QueryText(hwnd, kind, index, nullptr, 0);
    std::string text(length, '\0');
    // A buffer of exactly the length is enough, as no terminator is written.
    EXPECT_EQ(core_.QueryText(hwnd, kind, index, text.data(), length), length);
    return text;
  }
  std::vector<std::string> Texts(HWND hwnd, DisplayText kind, ULONG count) {
    std::vector<std::string> texts;
    for (ULONG i = 0; i < count; ++i) texts.push_back(Text(hwnd, kind, i));
    return texts;
  }
  // Bound once for the whole fixture; the tests call through this table just as the display module
  // would.
  const PmCoreInterface &core_ = pm::DisplayCoreTable();
  HWND dlg_ = 0;
};

TEST_F(DisplayCoreTest, texts_fill_at_most_the_buffer_and_give_their_whole_length) {
  const std::string text = "eth0 on the second card";
  HWND list = Item(dlg_, kList);
  WinSetWindowText(list, text.c_str());
  struct Case {
    // The text has 23 bytes. A size of 0 leaves the buffer untouched, and 4 gives "eth0" without a
    // terminator. Even at 30, where there is room, the byte behind the text keeps its mark, so a
    // caller has to go by the length returned.
    ULONG size;
    std::string expected;  // the buffer afterwards
  };
  const Case cases[] = {
      {0, std::string(30, '#')},
      {4, "eth0" + std::string(26, '#')},
      {static_cast<ULONG>(text.size()), text + std::string(30 - text.size(), '#')},
      {30, text + std::string(30 - text.size(), '#')},
  };
  for (const Case &c : cases) {
    std::string buffer(30, '#');
    // The result is 23 for each size, so a caller can tell a cut text by a result above its size.
    EXPECT_EQ(core_.QueryText(list, DisplayText::kWindow, 0, buffer.data(), c.size), text.size()) << "size " << c.size;
    EXPECT_EQ(buffer, c.expected) << "size " << c.size;
  }
}

TEST_F(DisplayCoreTest, texts_give_nothing_for_a_window_kind_or_index_without_one) {
  HWND list = Item(dlg_, kList);
  WinSendMsg(list, LM_INSERTITEM, LIT_END, MPFROMP("lan0"));
  char buffer[8] = "#######";
  // The box has a single item, so index 1 is the first one past the end.
  EXPECT_EQ(core_.QueryText(list, DisplayText::kListItem, 1, buffer, sizeof buffer), 0u);
  EXPECT_EQ(core_.QueryText(0xDEAD, DisplayText::kWindow, 0, buffer, sizeof buffer), 0u);
  // The window exists, but a combination box has no text of this kind; the answer is the same as
  // for an unknown window.
  EXPECT_EQ(core_.QueryText(list, DisplayText::kMleText, 0, buffer, sizeof buffer), 0u);
  EXPECT_EQ(std::string(buffer), "#######");
  // Odd starting values show whether a refused query wrote to the struct.
  DisplayListInfo info{7, 7};
  EXPECT_FALSE(core_.QueryList(0xDEAD, &info));
  EXPECT_FALSE(core_.QueryList(Item(dlg_, kLog), &info)) << "not a combination box";
  EXPECT_EQ(info.item_count, 7u) << "a refused query leaves the struct alone";
}

TEST_F(DisplayCoreTest, list_and_spin_items_are_those_of_the_queries) {
  HWND list = Item(dlg_, kList);
  // The last item has 2 characters in 3 bytes, so a length counted in characters would cut it.
  for (PCSZ item : {"lan0", "lo", "w\xC3\xBC"}) {
    WinSendMsg(list, LM_INSERTITEM, LIT_END, MPFROMP(item));
  }
  ASSERT_TRUE(InputPickItem(list, 2));
  ListInfo expected;
  ASSERT_TRUE(QueryList(list, &expected));
  DisplayListInfo info{};
  ASSERT_TRUE(core_.QueryList(list, &info));
  EXPECT_EQ(info.selection, expected.selection);
  // The count comes from the table as well, so a wrong count shows here as a list of another
  // length.
  EXPECT_EQ(Texts(list, DisplayText::kListItem, info.item_count), expected.items);

  HWND spin = Item(dlg_, kSpin);
  SpinInfo spin_expected;
  ASSERT_TRUE(QuerySpin(spin, &spin_expected));
  DisplaySpinInfo spin_info{};
  ASSERT_TRUE(core_.QuerySpin(spin, &spin_info));
  EXPECT_EQ(spin_info.index, spin_expected.index);
  EXPECT_EQ(Texts(spin, DisplayText::kSpinItem, spin_info.item_count), spin_expected.items);
}

TEST_F(DisplayCoreTest, mle_text_and_edits_are_those_of_the_queries) {
  HWND log = Item(dlg_, kLog);
  WinSetWindowText(log, "first line\r\n");
  // Sets up an insert after a set text, so that there are edits to report below.
  WinSendMsg(log, MLM_INSERT, MPFROMP("second line\r\n"), 0);
  MleInfo expected;
  ASSERT_TRUE(QueryMle(log, &expected));
  DisplayMleInfo info{};
  ASSERT_TRUE(core_.QueryMle(log, &info));
  EXPECT_EQ(info.text_length, expected.text.size());
  EXPECT_EQ(Text(log, DisplayText::kMleText), expected.text);
  EXPECT_EQ(info.cursor, expected.cursor);
  EXPECT_EQ(info.line_count, expected.line_count);
  EXPECT_EQ(info.serial, expected.serial);

  MleChange change;
  // Both change queries run one after the other and must agree, so asking must not use up the
  // edits.
  ASSERT_TRUE(QueryMleChange(log, &change));
  // Without an edit the loop below would compare nothing and still pass.
  ASSERT_FALSE(change.edits.empty());
  DisplayMleChange c{};
  ASSERT_TRUE(core_.QueryMleChange(log, &c));
  EXPECT_EQ(c.serial, change.serial);
  ASSERT_EQ(c.edit_count, change.edits.size());
  for (ULONG i = 0; i < c.edit_count; ++i) {
    DisplayMleEdit edit{};
    ASSERT_TRUE(core_.QueryMleEdit(log, i, &edit));
    // An edit crosses the table in two parts: the numbers in the struct and the inserted text by
    // QueryText under the same index. Put together they must equal the original edit.
    EXPECT_EQ((MleEdit{edit.offset, edit.removed, Text(log, DisplayText::kMleEditInserted, i)}), change.edits[i]);
  }
  DisplayMleEdit past{};
  EXPECT_FALSE(core_.QueryMleEdit(log, c.edit_count, &past));
}

TEST_F(DisplayCoreTest, handles_fill_at_most_the_capacity_and_give_the_count) {
  const std::vector<HWND> children = QueryChildren(dlg_);
  ASSERT_GT(children.size(), 2u);
  // One place more than there are children, filled with a marker, to show where writing stops.
  std::vector<HWND> buffer(children.size() + 1, 0xFFFF);
  // With room for 2 handles the result is still the number of all children, and the third place
  // keeps its marker.
  EXPECT_EQ(core_.QueryHandles(dlg_, DisplayHandles::kChildren, buffer.data(), 2), children.size());
  EXPECT_EQ(buffer[0], children[0]);
  EXPECT_EQ(buffer[1], children[1]);
  EXPECT_EQ(buffer[2], 0xFFFFu);
  EXPECT_EQ(core_.QueryHandles(dlg_, DisplayHandles::kChildren, buffer.data(), static_cast<ULONG>(buffer.size())),
            children.size());
  EXPECT_EQ(std::vector<HWND>(buffer.begin(), buffer.begin() + children.size()), children);
  // As with texts, a null buffer with capacity 0 asks for the count alone.
  EXPECT_EQ(core_.QueryHandles(dlg_, DisplayHandles::kTopLevel, nullptr, 0), QueryTopLevelWindows().size());
  EXPECT_EQ(core_.QueryHandles(0xDEAD, DisplayHandles::kChildren, buffer.data(), 1), 0u);
}

}  // namespace
