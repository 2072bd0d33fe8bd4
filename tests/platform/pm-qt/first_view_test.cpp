// SPDX-License-Identifier: GPL-2.0-or-later
// The window's first view: until a shown frame has been drawn, only what it
// shows is mirrored. The notebook's other pages follow at the event loop's
// next turn, a page turned to before that comes whole at once, and what the
// program did to a page meanwhile shows when it comes.
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "tests/platform/pm-qt/qt_fixture.h"

namespace {

class FirstViewTest : public QtDisplayTest {
 protected:
  void SetUp() override { StartProgram(); }

  std::vector<HWND> Controls(USHORT page) const { return QueryChildren(Page(page)); }
  bool AllMirrored(USHORT page) const {
    for (HWND control : Controls(page)) {
      if (WidgetOf(control) == nullptr) return false;
    }
    return WidgetOf(Page(page)) != nullptr;
  }
  bool NoneMirrored(USHORT page) const {
    for (HWND control : Controls(page)) {
      if (WidgetOf(control) != nullptr) return false;
    }
    return WidgetOf(Page(page)) == nullptr;
  }
  void WaitUntilDrawn() {
    ASSERT_NE(FrameWidget(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FrameWidget(), 5000));
    Pump();
  }
};

TEST_F(FirstViewTest, hidden_pages_are_mirrored_once_the_window_has_been_drawn) {
  CreateFrame(SWP_SIZE | SWP_MOVE | SWP_ACTIVATE | SWP_SHOW);
  ASSERT_FALSE(Controls(kOptionsPage).empty());
  // Shown at once: the frame with its icon and the top page whole.
  ASSERT_NE(FrameWidget(), nullptr);
  EXPECT_TRUE(FrameWidget()->isVisible());
  EXPECT_FALSE(FrameWidget()->windowIcon().isNull());
  EXPECT_TRUE(AllMirrored(kAccountPage));
  EXPECT_TRUE(NoneMirrored(kOptionsPage));
  EXPECT_TRUE(NoneMirrored(kLogPage));
  // The program goes on with the pages that wait.
  WinSetWindowText(Item(kLogPage, kName), "set while the page waited");
  WinSendMsg(Item(kOptionsPage, kRepeat), BM_SETCHECK, 1, 0);

  WaitUntilDrawn();
  EXPECT_TRUE(AllMirrored(kOptionsPage));
  EXPECT_TRUE(AllMirrored(kLogPage));
  auto *name = ItemAs<QLineEdit>(kLogPage, kName);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), "set while the page waited");
  auto *repeat = ItemAs<QAbstractButton>(kOptionsPage, kRepeat);
  ASSERT_NE(repeat, nullptr);
  EXPECT_TRUE(repeat->isChecked());
  // Each page sits in its tab, the top one shown.
  auto *tabs = WidgetOf(notebook_)->findChild<QTabWidget *>();
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_TRUE(tabs->widget(1)->isAncestorOf(WidgetOf(Page(kOptionsPage))));
  EXPECT_TRUE(tabs->widget(2)->isAncestorOf(WidgetOf(Page(kLogPage))));
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_FALSE(WidgetOf(Page(kOptionsPage))->isVisible());
}

TEST_F(FirstViewTest, a_page_turned_to_before_the_first_drawing_comes_whole) {
  CreateFrame(SWP_SIZE | SWP_MOVE | SWP_ACTIVATE | SWP_SHOW);
  ASSERT_TRUE(NoneMirrored(kOptionsPage));
  NotebookInfo info;
  ASSERT_TRUE(QueryNotebook(notebook_, &info));
  ASSERT_EQ(info.pages.size(), 3u);
  WinSetWindowText(Item(kOptionsPage, kNearAddress), "192.0.2.7");
  WinSendMsg(notebook_, BKM_TURNTOPAGE, info.pages[1].id, 0);

  EXPECT_TRUE(AllMirrored(kOptionsPage));
  EXPECT_TRUE(NoneMirrored(kLogPage));
  auto *near = ItemAs<QLineEdit>(kOptionsPage, kNearAddress);
  ASSERT_NE(near, nullptr);
  EXPECT_EQ(near->text(), "192.0.2.7");
  WaitUntilDrawn();
  auto *tabs = WidgetOf(notebook_)->findChild<QTabWidget *>();
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_TRUE(WidgetOf(Page(kOptionsPage))->isVisible());
  // The button area shows the Options page's own buttons.
  auto *back = ItemAs<QPushButton>(kOptionsPage, kBack);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->isVisible());
  EXPECT_TRUE(AllMirrored(kLogPage));
}

TEST_F(FirstViewTest, a_frame_started_hidden_mirrors_every_page_at_the_first_turn) {
  CreateFrame(SWP_SIZE | SWP_MOVE | SWP_ACTIVATE);
  ASSERT_NE(FrameWidget(), nullptr);
  Pump();
  EXPECT_FALSE(FrameWidget()->isVisible());
  EXPECT_FALSE(FrameWidget()->windowIcon().isNull());
  EXPECT_TRUE(AllMirrored(kAccountPage));
  EXPECT_TRUE(AllMirrored(kOptionsPage));
  EXPECT_TRUE(AllMirrored(kLogPage));
}

}  // namespace
