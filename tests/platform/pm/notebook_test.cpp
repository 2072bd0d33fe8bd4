// SPDX-License-Identifier: GPL-2.0-or-later
// The notebook: pages, queries, turns, tabs and the button area.
#include "platform/pm/window_query.h"
#include "tests/platform/pm/pm_fixture.h"

namespace {

// Insert gives this style to each page it makes. BKA_AUTOPAGESIZE has the notebook size the page
// windows itself, which the size checks against the page area rely on.
constexpr USHORT kPageStyle = BKA_MAJOR | BKA_STATUSTEXTON | BKA_AUTOPAGESIZE;

// A visible notebook with two pages, each holding a dialog that records its messages. pages_ and
// windows_ run in parallel: index 0 is kPageA, which is on top at the start, and index 1 is
// kPageB. Tests address pages by the ids in pages_, act through messages or the Input functions,
// and then look at queries, window visibility and Log().
class NotebookTest : public PmTest {
 protected:
  void SetUp() override {
    PmTest::SetUp();
    // The base SetUp has to come first, because a dialog can only be loaded once the anchor block,
    // the queue and the program resources exist.
    owner_ = LoadAllControls();  // records the notebook's notifications
    nb_ = WinCreateWindow(owner_, WC_NOTEBOOK, "", WS_VISIBLE | BKS_TABBEDDIALOG | BKS_BUTTONAREA, 0, 0, 0, 0, owner_,
                          HWND_TOP, 257, nullptr, nullptr);
    ASSERT_NE(nb_, 0u);
    for (USHORT id : {kPageA, kPageB}) {
      // BKA_LAST keeps the insertion order as the page order, so the first id pushed belongs to
      // the first page.
      ULONG page = Insert(BKA_LAST);
      WinSendMsg(nb_, BKM_SETTABTEXT, static_cast<MPARAM>(page), MPFROMP(id == kPageA ? "Page A" : "Page B"));
      HWND window = WinLoadDlg(nb_, nb_, RecordingDlgProc, 0, id, nullptr);
      WinSendMsg(nb_, BKM_SETPAGEWINDOWHWND, static_cast<MPARAM>(page), MPFROMHWND(window));
      pages_.push_back(page);
      windows_.push_back(window);
    }
    // The notebook was created with no size. It gets 400 by 300 only now, with both pages in
    // place, and the tests measure the layout for that size.
    WinSetWindowPos(nb_, 0, 0, 0, 400, 300, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    // Loading the dialogs has already been recorded. Emptying the log last lets a test compare it
    // from the first entry on.
    Log().clear();
  }
  // Returns the id of the new page, or 0 if it could not be inserted. The reference page counts
  // only for BKA_NEXT and BKA_PREV, so BKA_FIRST and BKA_LAST leave it at 0.
  ULONG Insert(USHORT order, ULONG reference = 0) {
    return static_cast<ULONG>(
        WinSendMsg(nb_, BKM_INSERTPAGE, static_cast<MPARAM>(reference), MPFROM2SHORT(kPageStyle, order)));
  }
  // BKA_TOP, BKA_FIRST and BKA_LAST are asked with id 0, since they need no starting page. An
  // answer of 0 means that there is no such page.
  ULONG QueryPage(ULONG id, USHORT which) {
    return static_cast<ULONG>(WinSendMsg(nb_, BKM_QUERYPAGEID, static_cast<MPARAM>(id), MPFROM2SHORT(which, 0)));
  }
  HWND owner_ = 0, nb_ = 0;
  std::vector<ULONG> pages_;
  std::vector<HWND> windows_;
};

// Queries stop at the ends, unlike the page keys, which wrap: the page after the last and the page
// before the first are both 0. An unknown id such as 0x7777 also gives 0, so the answer does not
// tell the two apart.
TEST_F(NotebookTest, queries_walk_the_pages_in_order) {
  struct Case {
    ULONG from;
    USHORT which;
    ULONG expected;
  } cases[] = {
      {0, BKA_TOP, pages_[0]},          {pages_[0], BKA_NEXT, pages_[1]}, {pages_[1], BKA_NEXT, 0},
      {pages_[1], BKA_PREV, pages_[0]}, {pages_[0], BKA_PREV, 0},         {0x7777, BKA_NEXT, 0},
      {0, BKA_FIRST, pages_[0]},        {0, BKA_LAST, pages_[1]},
  };
  for (const Case &c : cases) EXPECT_EQ(QueryPage(c.from, c.which), c.expected) << c.from;
  EXPECT_EQ(WinSendMsg(nb_, BKM_QUERYPAGEWINDOWHWND, static_cast<MPARAM>(pages_[1]), 0), MRESULT(windows_[1]));
  EXPECT_NE(pages_[0], 0u);
  EXPECT_NE(pages_[0], pages_[1]);
}

TEST_F(NotebookTest, only_the_top_page_is_shown_and_sized_to_the_page_area) {
  NotebookInfo info;
  ASSERT_TRUE(QueryNotebook(nb_, &info));
  EXPECT_TRUE(WinIsWindowVisible(windows_[0]));
  EXPECT_FALSE(WinIsWindowVisible(windows_[1]));
  SWP swp;
  WinQueryWindowPos(windows_[0], &swp);
  EXPECT_EQ(swp.cx, info.page_area.xRight - info.page_area.xLeft);
  EXPECT_EQ(swp.cy, info.page_area.yTop - info.page_area.yBottom);
  // A larger page keeps its controls' distance from the top.
  WindowInfo field;
  ASSERT_TRUE(QueryWindowInfo(WinWindowFromID(windows_[0], 1), &field));
  // The numbers show two pixels to a vertical unit. The template is 60 * 2 = 120 high and the
  // field's upper edge lies at (40 + 8) * 2 = 96 from the bottom, which leaves 24 pixels above it.
  // That distance must survive the resizing, although window positions count from the bottom.
  EXPECT_EQ(field.top, 120 - (80 + 16));  // template: 60 units high, field at 40 + 8
  // The button area holds the top page's notebook buttons, in template order.
  ASSERT_EQ(info.buttons.size(), 2u);
  EXPECT_EQ(info.buttons[0], WinWindowFromID(windows_[0], 269));
  EXPECT_TRUE(WinIsWindowVisible(info.buttons[0]));
  // Button 280 belongs to the second page, so it stays hidden until that page is on top.
  EXPECT_FALSE(WinIsWindowVisible(WinWindowFromID(windows_[1], 280)));
}

TEST_F(NotebookTest, turning_changes_the_top_page_and_its_buttons) {
  EXPECT_TRUE(WinSendMsg(nb_, BKM_TURNTOPAGE, static_cast<MPARAM>(pages_[1]), 0));
  EXPECT_EQ(QueryPage(0, BKA_TOP), pages_[1]);
  EXPECT_TRUE(WinIsWindowVisible(windows_[1]));
  EXPECT_FALSE(WinIsWindowVisible(windows_[0]));
  // The first page's button left the button area with its page, so a click on it must be refused
  // and not reach a dialog that nobody sees.
  EXPECT_FALSE(InputClick(WinWindowFromID(windows_[0], 269))) << "a hidden page's button";
  NotebookInfo info;
  ASSERT_TRUE(QueryNotebook(nb_, &info));
  ASSERT_EQ(info.buttons.size(), 1u);
  EXPECT_EQ(info.buttons[0], WinWindowFromID(windows_[1], 280));
  EXPECT_FALSE(WinSendMsg(nb_, BKM_TURNTOPAGE, 0, 0)) << "page 0 changes nothing";
  EXPECT_EQ(QueryPage(0, BKA_TOP), pages_[1]);
  ASSERT_FALSE(Log().empty());
  EXPECT_EQ(Log().back().msg, ULONG{WM_CONTROL});
  // mp1 packs the notebook's window id, 257, with the notification code. The owner is a recording
  // dialog, which is how the notification gets into the log.
  EXPECT_EQ(Log().back().mp1, MPFROM2SHORT(257, BKN_PAGESELECTED));
}

TEST_F(NotebookTest, a_tab_pick_takes_the_focus_and_turns_the_page) {
  HWND field = WinWindowFromID(windows_[0], 1);
  // Typing puts the focus into the field first. Without that there would be no focus to lose, and
  // the EN_KILLFOCUS expected below would not come.
  ASSERT_TRUE(InputType(field, "typed"));
  Log().clear();
  ASSERT_TRUE(InputPickTab(nb_, pages_[1]));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), nb_);
  EXPECT_EQ(QueryPage(0, BKA_TOP), pages_[1]);
  ASSERT_GE(Log().size(), 1u);
  // Being the first entry, the field's loss of focus reaches its own dialog before any
  // notification of the turn. A program can therefore still handle the field while its page is
  // current.
  EXPECT_EQ(Log()[0],
            (Recorded{windows_[0], WM_CONTROL, Via::kSent, MPFROM2SHORT(1, EN_KILLFOCUS), MPFROMHWND(field)}));
  EXPECT_FALSE(InputPickTab(nb_, 0x7777));
}

// The buttons appear in the notebook's button area, yet their messages go to the dialog of the
// page, not to the notebook's owner. Comparing the whole log also shows that the two clicks cause
// no other recorded message.
TEST_F(NotebookTest, notebook_buttons_reach_their_page) {
  ASSERT_TRUE(InputClick(WinWindowFromID(windows_[0], 269)));
  ASSERT_TRUE(InputClick(WinWindowFromID(windows_[0], 268)));
  const std::vector<Recorded> expected = {
      {windows_[0], WM_COMMAND, Via::kSent, 269, MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE)},
      {windows_[0], WM_HELP, Via::kSent, 268, MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE)},
  };
  EXPECT_EQ(Log(), expected);
  // With the focus on the notebook, the top page's mnemonics work with Alt;
  // the same letter alone presses nothing.
  WinSetFocus(HWND_DESKTOP, nb_);
  // Moving the focus may be recorded too, so the log is emptied again before the check that plain
  // letters leave it empty.
  Log().clear();
  EXPECT_FALSE(InputKey(AF_CHAR, 'n'));
  EXPECT_FALSE(InputKey(AF_CHAR, 'h'));
  EXPECT_TRUE(Log().empty());
  ASSERT_TRUE(InputKey(AF_CHAR | AF_ALT, 'n'));
  ASSERT_FALSE(Log().empty());
  EXPECT_EQ(Log().back().msg, ULONG{WM_COMMAND});
}

TEST_F(NotebookTest, page_keys_turn_the_pages_and_wrap) {
  struct Step {
    USHORT fs;
    USHORT key;
    // The steps share one notebook, so each starts on the page where the one before it ended. From
    // page 0 the tops run 1, 0, 1, 0, 1, 0, 1; the second and the third step wrap, forwards and
    // backwards.
    size_t top;  // index into pages_
  } steps[] = {
      {AF_VIRTUALKEY | AF_CONTROL, VK_TAB, 1},
      {AF_VIRTUALKEY | AF_CONTROL, VK_TAB, 0},  // past the last page: the first
      {AF_VIRTUALKEY | AF_CONTROL | AF_SHIFT, VK_TAB, 1},
      {AF_VIRTUALKEY | AF_CONTROL, VK_PAGEUP, 0},
      {AF_VIRTUALKEY | AF_CONTROL, VK_PAGEDOWN, 1},
      {AF_VIRTUALKEY | AF_ALT, VK_PAGEUP, 0},
      {AF_VIRTUALKEY | AF_ALT, VK_PAGEDOWN, 1},
  };
  // From a field of the page on top: the field loses the focus to the notebook.
  HWND field = WinWindowFromID(windows_[0], 1);
  ASSERT_TRUE(InputFocus(field));
  Log().clear();
  for (const Step &s : steps) {
    SCOPED_TRACE(s.key);
    ASSERT_TRUE(InputKey(s.fs, s.key));
    EXPECT_EQ(QueryPage(0, BKA_TOP), pages_[s.top]);
    // The focus stays on the notebook after every turn, so the next key arrives there and not in a
    // control of the page just shown.
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), nb_);
  }
  ASSERT_FALSE(Log().empty());
  // Only the first step finds the focus in the field, so its loss is the oldest entry, ahead of
  // what the later turns record.
  EXPECT_EQ(Log()[0],
            (Recorded{windows_[0], WM_CONTROL, Via::kSent, MPFROM2SHORT(1, EN_KILLFOCUS), MPFROMHWND(field)}));
  EXPECT_FALSE(InputKey(AF_VIRTUALKEY, VK_PAGEDOWN)) << "PgDn alone is no page key";
  EXPECT_EQ(QueryPage(0, BKA_TOP), pages_[1]);
}

TEST_F(NotebookTest, tab_cycles_through_the_tabs_the_page_and_its_buttons) {
  WinSetFocus(HWND_DESKTOP, nb_);
  const HWND field = WinWindowFromID(windows_[0], 1);
  const HWND next = WinWindowFromID(windows_[0], 269);
  const HWND help = WinWindowFromID(windows_[0], 268);
  // One full round from the notebook: the page's field, its two buttons in the button area, the
  // notebook again, and then the field once more to show that the cycle repeats. Nothing of the
  // hidden second page takes part.
  const HWND forward[] = {field, next, help, nb_, field};
  for (HWND h : forward) {
    ASSERT_TRUE(InputKey(AF_VIRTUALKEY, VK_TAB));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), h);
  }
  // Starts where the forward round stopped, on the field. One step back is the notebook, and the
  // next wraps to the last button.
  const HWND backward[] = {nb_, help};
  for (HWND h : backward) {
    ASSERT_TRUE(InputKey(AF_VIRTUALKEY | AF_SHIFT, VK_TAB));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), h);
  }
}

TEST_F(NotebookTest, insertion_orders_and_deletion) {
  ULONG first = Insert(BKA_FIRST);
  // The pages now stand as first, pages_[0], middle, pages_[1].
  ULONG middle = Insert(BKA_NEXT, pages_[0]);
  EXPECT_EQ(Insert(BKA_NEXT, 0x7777), 0u) << "no such reference page";
  EXPECT_EQ(QueryPage(0, BKA_FIRST), first);
  EXPECT_EQ(QueryPage(pages_[0], BKA_NEXT), middle);
  EXPECT_EQ(QueryPage(middle, BKA_NEXT), pages_[1]);
  EXPECT_TRUE(WinSendMsg(nb_, BKM_DELETEPAGE, static_cast<MPARAM>(middle), BKA_SINGLE));
  EXPECT_EQ(QueryPage(pages_[0], BKA_NEXT), pages_[1]);
  // Two pages from SetUp, two inserted and one deleted make 3. The insert with the unknown
  // reference page therefore added nothing.
  EXPECT_EQ(WinSendMsg(nb_, BKM_QUERYPAGECOUNT, 0, 0), 3);
  char tab[4];
  // Four bytes hold three characters and the terminator, so "Page A" is cut to "Pag" and the
  // answer is the 3 characters copied, not the full length of 6.
  BOOKTEXT book{tab, sizeof tab};
  EXPECT_EQ(WinSendMsg(nb_, BKM_QUERYTABTEXT, static_cast<MPARAM>(pages_[0]), MPFROMP(&book)), 3);
  EXPECT_STREQ(tab, "Pag");
}

TEST_F(NotebookTest, deleting_the_top_page_brings_up_the_next_or_else_the_last) {
  const ULONG third = Insert(BKA_LAST);
  ASSERT_TRUE(WinSendMsg(nb_, BKM_DELETEPAGE, static_cast<MPARAM>(pages_[0]), BKA_SINGLE));
  EXPECT_EQ(QueryPage(0, BKA_TOP), pages_[1]) << "the page after it";
  EXPECT_TRUE(WinIsWindowVisible(windows_[1]));
  // With the third page on top and nothing behind it, deleting it has to fall back to the last
  // page left, which is pages_[1].
  ASSERT_TRUE(WinSendMsg(nb_, BKM_TURNTOPAGE, static_cast<MPARAM>(third), 0));
  ASSERT_TRUE(WinSendMsg(nb_, BKM_DELETEPAGE, static_cast<MPARAM>(third), BKA_SINGLE));
  EXPECT_EQ(QueryPage(0, BKA_TOP), pages_[1]) << "no page after it: the last";
  ASSERT_TRUE(WinSendMsg(nb_, BKM_DELETEPAGE, static_cast<MPARAM>(pages_[1]), BKA_SINGLE));
  EXPECT_EQ(WinSendMsg(nb_, BKM_QUERYPAGECOUNT, 0, 0), 0);
  // An empty notebook has no top page, so the query gives 0 and not the id of a deleted page.
  EXPECT_EQ(QueryPage(0, BKA_TOP), 0u);
  EXPECT_FALSE(WinSendMsg(nb_, BKM_DELETEPAGE, static_cast<MPARAM>(pages_[1]), BKA_SINGLE)) << "deleted already";
}

TEST_F(NotebookTest, a_new_page_window_hides_the_old_and_shows_only_on_the_top_page) {
  const HWND top_window = WinLoadDlg(nb_, nb_, RecordingDlgProc, 0, kPageB, nullptr);
  ASSERT_TRUE(WinSendMsg(nb_, BKM_SETPAGEWINDOWHWND, static_cast<MPARAM>(pages_[0]), MPFROMHWND(top_window)));
  EXPECT_FALSE(WinIsWindowVisible(windows_[0])) << "the window it replaced";
  EXPECT_TRUE(WinIsWindowVisible(top_window));
  EXPECT_EQ(WinSendMsg(nb_, BKM_QUERYPAGEWINDOWHWND, static_cast<MPARAM>(pages_[0]), 0), MRESULT(top_window));
  const HWND other_window = WinLoadDlg(nb_, nb_, RecordingDlgProc, 0, kPageB, nullptr);
  // The dialog is visible when loaded. Checking this first gives the later check its meaning: it
  // is attaching the window to a covered page that hides it.
  ASSERT_TRUE(WinIsWindowVisible(other_window));
  ASSERT_TRUE(WinSendMsg(nb_, BKM_SETPAGEWINDOWHWND, static_cast<MPARAM>(pages_[1]), MPFROMHWND(other_window)));
  EXPECT_FALSE(WinIsWindowVisible(other_window)) << "its page is not on top";
  // Both handles must be valid: first the window is unknown, then the page, and each message is
  // refused.
  EXPECT_FALSE(WinSendMsg(nb_, BKM_SETPAGEWINDOWHWND, static_cast<MPARAM>(pages_[1]), MPFROMHWND(0x7777)));
  EXPECT_FALSE(WinSendMsg(nb_, BKM_SETPAGEWINDOWHWND, static_cast<MPARAM>(0x7777), MPFROMHWND(other_window)));
  const ULONG before_second = Insert(BKA_PREV, pages_[1]);
  EXPECT_EQ(QueryPage(pages_[0], BKA_NEXT), before_second);
  // A page may exist without a window, and then the query for its window answers 0.
  EXPECT_EQ(WinSendMsg(nb_, BKM_QUERYPAGEWINDOWHWND, static_cast<MPARAM>(before_second), 0), 0);
}

}  // namespace
