// SPDX-License-Identifier: GPL-2.0-or-later
// What the program does to its windows shows in Qt: texts, checks, lists,
// the notebook and its button area, the frame's place, icon and title, the
// tray, help and message boxes; and the layout stays whole.
#include <string>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

#include "tests/platform/pm-qt/qt_fixture.h"

namespace {

class MirrorTest : public QtDisplayTest {
 protected:
  QTabWidget *Tabs() const { return WidgetOf(notebook_)->findChild<QTabWidget *>(); }
  QWidget *ButtonArea() const { return WidgetOf(notebook_)->findChild<QWidget *>("kivro-button-area"); }
  std::vector<QString> ShownButtons() const {
    std::vector<std::pair<int, QString>> found;
    for (auto *b : ButtonArea()->findChildren<QPushButton *>()) {
      if (b->isVisible()) found.push_back({b->x(), b->text()});
    }
    std::sort(found.begin(), found.end());
    std::vector<QString> texts;
    for (auto &f : found) texts.push_back(f.second);
    return texts;
  }
  std::string CoreText(HWND hwnd) {
    char buffer[512];
    WinQueryWindowText(hwnd, sizeof buffer, buffer);
    return buffer;
  }
};

TEST_F(MirrorTest, program_changes_show_in_the_widgets) {
  TurnTo(kOptionsPage);
  WinSetWindowText(Item(kAccountPage, kLogin), "alice");
  WinEnableWindow(Item(kAccountPage, kShownName), FALSE);
  WinSendMsg(Item(kOptionsPage, kNear), BM_SETCHECK, 1, 0);
  WinSendMsg(Item(kOptionsPage, kRepeat), BM_SETCHECK, 1, 0);
  HWND combo = Item(kOptionsPage, kDevice);
  WinSendMsg(combo, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP("eth0"));
  WinSendMsg(combo, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP("wlan0"));
  static const char *const kIntervals[] = {"5", "10", "20", "30", "60"};
  HWND spin = Item(kOptionsPage, kInterval);
  WinSendMsg(spin, SPBM_SETARRAY, MPFROMP(kIntervals), 5);
  WinSendMsg(spin, SPBM_SETCURRENTVALUE, 3, 0);
  WinSetWindowText(Item(kOptionsPage, kFarAddress), "192.0.2.7");
  Pump();

  EXPECT_EQ(ItemAs<QLineEdit>(kAccountPage, kLogin)->text(), "alice");
  EXPECT_FALSE(ItemWidget(kAccountPage, kShownName)->isEnabled());
  EXPECT_TRUE(ItemAs<QRadioButton>(kOptionsPage, kNear)->isChecked());
  EXPECT_FALSE(ItemAs<QRadioButton>(kOptionsPage, kFar)->isChecked());
  EXPECT_TRUE(ItemAs<QAbstractButton>(kOptionsPage, kRepeat)->isChecked());
  auto *list = ItemAs<QComboBox>(kOptionsPage, kDevice);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->itemText(1), "wlan0");
  EXPECT_EQ(list->currentText(), "eth0") << "the template's text names the first item";
  EXPECT_EQ(ItemAs<QSpinBox>(kOptionsPage, kInterval)->text(), "30");
  EXPECT_EQ(ItemAs<QLineEdit>(kOptionsPage, kFarAddress)->text(), "192.0.2.7");

  // A shown text that is no item stays visible.
  WinSetWindowText(combo, "tun7");
  Pump();
  EXPECT_EQ(list->currentIndex(), -1);
  EXPECT_EQ(list->placeholderText(), "tun7");

  // Mnemonics show as Qt's, a literal "&" stays one.
  EXPECT_EQ(ItemAs<QAbstractButton>(kOptionsPage, kRepeat)->text(), "&Repeat && wait");

  // A destroyed control's widget goes.
  QPointer<QWidget> gone = ItemWidget(kOptionsPage, kNearAddress);
  WinDestroyWindow(Item(kOptionsPage, kNearAddress));
  Pump();
  EXPECT_TRUE(gone.isNull());
}

// ---- The logbook --------------------------------------------------------

/// A core text as the widget shows it: each "\r\n", and a lone "\r", is one
/// line end.
std::string Shown(const std::string &core) {
  std::string out;
  for (std::size_t i = 0; i < core.size(); ++i) {
    if (core[i] == '\r') {
      out += '\n';
      if (i + 1 < core.size() && core[i + 1] == '\n') ++i;
    } else {
      out += core[i];
    }
  }
  return out;
}

class MirrorLogbookTest : public MirrorTest {
 protected:
  HWND Logbook() const { return Item(kLogPage, kLogbook); }
  QPlainTextEdit *Edit() const { return ItemAs<QPlainTextEdit>(kLogPage, kLogbook); }
  /// The widget shows the window system's text and its insertion point.
  void ExpectMirrored(const char *where) {
    SCOPED_TRACE(where);
    MleInfo info;
    ASSERT_TRUE(QueryMle(Logbook(), &info));
    ASSERT_NE(Edit(), nullptr);
    EXPECT_EQ(Edit()->toPlainText().toStdString(), Shown(info.text));
    EXPECT_EQ(Edit()->textCursor().position(), QString::fromStdString(Shown(info.text.substr(0, info.cursor))).size());
  }
};

// Driven past its line limit as the Status page writes it, with time stamps
// (each line on top, the oldest dropped at the bottom) and without (each
// line behind the last, the oldest dropped at the top), the widget keeps the
// lines the window system keeps, the same text, and no undo history.
TEST_F(MirrorLogbookTest, past_its_limit_the_widget_keeps_the_window_systems_lines_without_undo) {
  constexpr int kBeyond = 150;
  for (bool stamped : {true, false}) {
    SCOPED_TRACE(stamped ? "stamped" : "not stamped");
    WinSetWindowText(Logbook(), "");
    Pump();
    for (int i = 0; i < static_cast<int>(kMleLineLimit) + kBeyond; ++i) {
      const std::string number = std::to_string(i);
      if (stamped) {
        WinSendMsg(Logbook(), MLM_SETSEL, 0, 0);
        WinSendMsg(Logbook(), MLM_INSERT, MPFROMP(("12:00:" + number + " ").c_str()), 0);
      }
      WinSendMsg(Logbook(), MLM_INSERT, MPFROMP(("home.example.test set to 192.0.2." + number + ".\r\n").c_str()), 0);
      // The loop runs after most lines, after a few only once for two, and
      // now and then not for a hundred lines in a row.
      if (i % 7 != 0 && i % 1000 >= 100) Pump();
    }
    Pump();
    MleInfo info;
    ASSERT_TRUE(QueryMle(Logbook(), &info));
    EXPECT_EQ(info.line_count, kMleLineLimit);
    ExpectMirrored("past the limit");
    QTextDocument *document = Edit()->document();
    EXPECT_EQ(document->blockCount(), static_cast<int>(kMleLineLimit) + 1) << "the lines and the empty last one";
    const std::string newest = std::to_string(kMleLineLimit + kBeyond - 1);
    const std::string oldest_kept = std::to_string(kBeyond);
    const QString first = document->firstBlock().text(), last = document->lastBlock().previous().text();
    EXPECT_TRUE((stamped ? first : last).endsWith(QString::fromStdString("192.0.2." + newest + ".")))
        << first.toStdString();
    EXPECT_TRUE((stamped ? last : first).endsWith(QString::fromStdString("192.0.2." + oldest_kept + ".")))
        << last.toStdString();
    EXPECT_FALSE(Edit()->isUndoRedoEnabled());
    EXPECT_EQ(document->availableUndoSteps(), 0);
  }
}

// Edits anywhere, pumped one by one or several at once, show as the window
// system made them, also where they split or join a "\r\n".
TEST_F(MirrorLogbookTest, edits_show_as_the_window_system_made_them) {
  struct Step {
    const char *label;
    LONG anchor, cursor;  // the selection the insert replaces; -1: none set
    const char *insert;   // nullptr: set the whole text to text
    const char *text;
    bool pump;
  } steps[] = {
      {"set", -1, -1, nullptr, "one\r\ntwo\r\nthree\r\n", true},
      {"between_cr_and_lf", 4, 4, "X", nullptr, true},
      {"cr_before_an_lf", 0, 0, "a\r", nullptr, true},
      {"lf_behind_a_cr", 2, 2, "\nb", nullptr, true},
      {"across_lines", 3, 9, "-", nullptr, false},
      {"at_the_top", 0, 0, "12:00 ", nullptr, false},
      {"behind_the_stamp", 6, 6, "top\r\n", nullptr, true},
      {"umlauts", 0, 0, "\xC3\xA4\xC3\xB6\r\n", nullptr, true},
      {"at_the_end", 9999, 9999, "last\r\n", nullptr, false},
      {"set_again", -1, -1, nullptr, "fresh\r\n", true},
      {"after_a_set", 7, 7, "more\r\n", nullptr, true},
  };
  for (const Step &step : steps) {
    if (step.insert == nullptr) {
      WinSetWindowText(Logbook(), step.text);
    } else {
      WinSendMsg(Logbook(), MLM_SETSEL, MPFROMLONG(step.anchor), MPFROMLONG(step.cursor));
      WinSendMsg(Logbook(), MLM_INSERT, MPFROMP(step.insert), 0);
    }
    if (step.pump) {
      Pump();
      ExpectMirrored(step.label);
    }
  }
  Pump();
  ExpectMirrored("the end");
}

TEST_F(MirrorTest, the_notebook_shows_the_top_page_and_its_buttons) {
  struct Case {
    USHORT page;
    int tab;
    std::vector<QString> buttons;
  } cases[] = {
      {kAccountPage, 0, {"&Cancel", "&Next >", "&Help"}},
      {kOptionsPage, 1, {"<&Back", "&Next >", "&Help"}},
      {kLogPage, 2, {"<&Back", "&Help", "&Update"}},  // by their places, not template order
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.page);
    TurnTo(c.page);
    EXPECT_EQ(Tabs()->currentIndex(), c.tab);
    EXPECT_EQ(Tabs()->tabText(c.tab).isEmpty(), false);
    EXPECT_TRUE(WidgetOf(Page(c.page))->isVisible());
    EXPECT_EQ(ShownButtons(), c.buttons);
  }
  EXPECT_EQ(Tabs()->tabPosition(), QTabWidget::North);
  // A button placed in the right half of its page stands at the right end.
  struct Side {
    USHORT page, id;
    bool at_right;
  } sides[] = {{kAccountPage, kHelp, false},
               {kOptionsPage, kHelp, true},
               {kOptionsPage, kNext, false},
               {kLogPage, kUpdate, true},
               {kLogPage, kHelp, false}};
  for (const Side &side : sides) {
    SCOPED_TRACE(side.page);
    TurnTo(side.page);
    QWidget *b = ItemWidget(side.page, side.id);
    const int margin = ButtonArea()->style()->pixelMetric(QStyle::PM_LayoutRightMargin);
    EXPECT_EQ(b->geometry().right() == ButtonArea()->width() - margin - 1, side.at_right)
        << b->geometry().right() << " in " << ButtonArea()->width();
  }
}

TEST_F(MirrorTest, unreadable_fields_never_hold_their_text) {
  auto *secret = ItemAs<QLineEdit>(kAccountPage, kSecret);
  ASSERT_NE(secret, nullptr);
  EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
  WinSetWindowText(Item(kAccountPage, kSecret), "s3cret");
  Pump();
  auto holds_no_secret = [&] {
    EXPECT_FALSE(secret->text().contains("s3cret"));
    EXPECT_FALSE(secret->displayText().contains("s3cret"));
    for (QWidget *w : QApplication::allWidgets()) {
      if (auto *label = qobject_cast<QLabel *>(w)) {
        EXPECT_FALSE(label->text().contains("s3cret"));
      }
      EXPECT_FALSE(w->toolTip().contains("s3cret"));
      EXPECT_FALSE(w->windowTitle().contains("s3cret"));
    }
  };
  holds_no_secret();
  EXPECT_EQ(secret->text().size(), 6) << "one bullet per character";

  // The user's first key starts the field afresh: the bullets are never sent.
  ClickOn(secret);
  TypeInto(secret, "x");
  EXPECT_EQ(CoreText(Item(kAccountPage, kSecret)), "x");
  TypeInto(secret, "yz");
  EXPECT_EQ(CoreText(Item(kAccountPage, kSecret)), "xyz");
  holds_no_secret();

  // Erasing a text the program set erases it all.
  WinSetWindowText(Item(kAccountPage, kSecret), "s3cret");
  Pump();
  holds_no_secret();
  Press(Qt::Key_Backspace);
  EXPECT_EQ(CoreText(Item(kAccountPage, kSecret)), "");
  EXPECT_TRUE(secret->text().isEmpty());
  // Undo does not bring the bullets back into the field.
  Press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(CoreText(Item(kAccountPage, kSecret)), "");
}

std::string Describe(const QRect &r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// No two controls of a page overlap (a group box only frames the others),
// none leaves its page, and none is lower than its text needs.
void ExpectWholeLayout(QWidget *page, const std::string &name) {
  SCOPED_TRACE(name);
  std::vector<QWidget *> controls;
  for (QObject *child : page->children()) {
    auto *w = qobject_cast<QWidget *>(child);
    if (w == nullptr || !w->isVisible() || !w->objectName().startsWith("kivro-")) continue;
    EXPECT_TRUE(page->rect().contains(w->geometry())) << w->objectName().toStdString() << " leaves the page";
    if (w->property("kivro_kind").toString() == "groupbox") continue;
    const QSize need = w->minimumSizeHint().isValid() ? w->minimumSizeHint() : QSize(0, 0);
    EXPECT_GE(w->height(), std::min(need.height(), w->sizeHint().height()))
        << w->objectName().toStdString() << " is clipped";
    controls.push_back(w);
  }
  // Rectangles that touch in a template touch in pixels: not one shared row.
  for (size_t i = 0; i < controls.size(); ++i) {
    for (size_t k = i + 1; k < controls.size(); ++k) {
      EXPECT_FALSE(controls[i]->geometry().intersects(controls[k]->geometry()))
          << controls[i]->objectName().toStdString() << " overlaps " << controls[k]->objectName().toStdString() << ": "
          << Describe(controls[i]->geometry()) << " and " << Describe(controls[k]->geometry());
    }
  }
}

// What a screen reader reads of the Options page: each group box a panel
// named by its title that holds its controls in reading order, each field
// labelled by the button or text before it (a button through a hidden label
// of its text), the spin button's unit in its name, read-only fields not
// editable, the main window a frame.
TEST_F(MirrorTest, group_boxes_hold_their_controls_in_reading_order_each_labelled) {
  TurnTo(kOptionsPage);
  Pump();
  auto iface = [](QWidget *w) { return QAccessible::queryAccessibleInterface(w); };
  ASSERT_EQ(iface(FrameWidget())->role(), QAccessible::Window);

  QWidget *spin = ItemWidget(kOptionsPage, kInterval);
  QAccessibleInterface *group = iface(spin->parentWidget());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->role(), QAccessible::Grouping);
  EXPECT_EQ(group->text(QAccessible::Name).toStdString(), "Repeat");
  std::vector<std::pair<QAccessible::Role, std::string>> children;
  for (int i = 0; i < group->childCount(); ++i) {
    children.emplace_back(group->child(i)->role(), group->child(i)->text(QAccessible::Name).toStdString());
  }
  const std::vector<std::pair<QAccessible::Role, std::string>> expected = {
      {QAccessible::CheckBox, "Repeat & wait"},
      {QAccessible::StaticText, "Repeat & wait"},  // hidden, for the relation
      {QAccessible::SpinBox, "Repeat & wait minutes"},
      {QAccessible::StaticText, "minutes"},
  };
  EXPECT_EQ(children, expected);
  std::vector<std::string> labels;
  for (const auto &[label, relation] : iface(spin)->relations(QAccessible::Label)) {
    labels.push_back(label->text(QAccessible::Name).toStdString());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Repeat & wait", "minutes"}));

  QWidget *far = ItemWidget(kOptionsPage, kFarAddress);
  EXPECT_EQ(far->parentWidget(), ItemWidget(kOptionsPage, kFar)->parentWidget()) << "in the Source group";
  const auto far_labels = iface(far)->relations(QAccessible::Label);
  ASSERT_EQ(far_labels.size(), 1);
  EXPECT_EQ(far_labels[0].first->text(QAccessible::Name).toStdString(), "Far:");
  const QAccessible::State state = iface(far)->state();
  EXPECT_TRUE(state.readOnly);
  EXPECT_FALSE(state.editable) << "a read-only field is not editable as well";
  EXPECT_TRUE(iface(ItemWidget(kAccountPage, kLogin))->state().editable);
}

TEST_F(MirrorTest, pages_are_laid_out_whole_and_saved_as_screenshots) {
  WinSetWindowText(Item(kAccountPage, kLogin), "alice");
  WinSetWindowText(Item(kAccountPage, kSecret), "s3cret");
  WinSendMsg(Item(kAccountPage, kSingle), BM_SETCHECK, 1, 0);
  WinSetWindowText(Item(kAccountPage, kShownName), "host.example.net");
  HWND combo = Item(kOptionsPage, kDevice);
  WinSendMsg(combo, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP("eth0"));
  static const char *const kIntervals[] = {"5", "10", "20", "30", "60"};
  WinSendMsg(Item(kOptionsPage, kInterval), SPBM_SETARRAY, MPFROMP(kIntervals), 5);
  WinSendMsg(Item(kOptionsPage, kInterval), SPBM_SETCURRENTVALUE, 3, 0);
  WinSendMsg(Item(kOptionsPage, kFar), BM_SETCHECK, 1, 0);
  WinSetWindowText(Item(kOptionsPage, kFarAddress), "192.0.2.7");
  WinSetWindowText(Item(kOptionsPage, kNearAddress), "---");
  WinSetWindowText(Item(kLogPage, kName), "host.example.net");
  HWND log = Item(kLogPage, kLogbook);
  WinSendMsg(log, MLM_SETSEL, 0, 0);
  WinSendMsg(log, MLM_INSERT, MPFROMP("12:00:01 host.example.net set to 192.0.2.7.\r\n"), 0);
  WinSendMsg(log, MLM_SETSEL, 0, 0);
  WinSendMsg(log, MLM_INSERT, MPFROMP("12:05:01 host.example.net is already set.\r\n"), 0);
  Pump();
  const struct {
    USHORT page;
    const char *name;
  } pages[] = {
      {kAccountPage, "test-dialog-account"}, {kOptionsPage, "test-dialog-options"}, {kLogPage, "test-dialog-log"}};
  for (const auto &p : pages) {
    TurnTo(p.page);
    ExpectWholeLayout(WidgetOf(Page(p.page)), p.name);
    SaveScreenshot(FrameWidget(), p.name);
  }
  // The button area: side by side, inside the notebook, at its bottom.
  QWidget *area = ButtonArea();
  EXPECT_EQ(area->geometry().bottom(), WidgetOf(notebook_)->rect().bottom());
  ExpectWholeLayout(area, "button area");
}

TEST_F(MirrorTest, resizing_keeps_controls_anchored_top_left) {
  QWidget *login = ItemWidget(kAccountPage, kLogin);
  QWidget *page = WidgetOf(Page(kAccountPage));
  const QPoint before = login->mapTo(FrameWidget(), QPoint(0, 0));
  const QSize page_before = page->size();
  FrameWidget()->resize(FrameWidget()->width() + 160, FrameWidget()->height() + 120);
  Pump();
  // The window system learnt the new outer size, and the program resized its notebook.
  SWP swp{};
  ASSERT_TRUE(WinQueryWindowPos(frame_, &swp));
  EXPECT_EQ(swp.cx, FrameWidget()->width() + 2 * kSizeBorderWidth);
  EXPECT_EQ(swp.cy, FrameWidget()->height() + 2 * kSizeBorderWidth + kTitleBarHeight);
  ASSERT_FALSE(Log().empty());
  EXPECT_EQ(Log().back().msg, static_cast<ULONG>(WM_SIZE));
  EXPECT_EQ(WidgetOf(notebook_)->size(), FrameWidget()->size());
  EXPECT_EQ(login->mapTo(FrameWidget(), QPoint(0, 0)), before);
  EXPECT_EQ(page->width(), page_before.width() + 160);
  EXPECT_EQ(page->height(), page_before.height() + 120) << "the room is added at the bottom";
  EXPECT_EQ(ButtonArea()->geometry().bottom(), WidgetOf(notebook_)->rect().bottom());
  SaveScreenshot(FrameWidget(), "test-dialog-resized");
  // It never gets smaller than its pages need.
  FrameWidget()->resize(100, 80);
  Pump();
  EXPECT_GE(FrameWidget()->width(), FrameWidget()->minimumWidth());
  EXPECT_GT(FrameWidget()->minimumHeight(), 200);
  ExpectWholeLayout(page, "shrunk");
}

TEST_F(MirrorTest, frame_positions_convert_between_desktop_and_screen) {
  const int screen_cy = QGuiApplication::primaryScreen()->geometry().height();
  struct Case {
    LONG x, y, cx, cy;
  } cases[] = {{0, 0, 600, 500}, {100, 50, 620, 520}, {30, 200, 640, 480}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x * 1000 + c.y);
    ASSERT_TRUE(WinSetWindowPos(frame_, 0, c.x, c.y, c.cx, c.cy, SWP_MOVE | SWP_SIZE));
    Pump();
    EXPECT_EQ(FrameWidget()->pos(), QPoint(c.x, screen_cy - c.y - c.cy));
    EXPECT_EQ(FrameWidget()->size(), QSize(c.cx - 2 * kSizeBorderWidth, c.cy - 2 * kSizeBorderWidth - kTitleBarHeight));
  }
  // Moving the window in Qt moves it in the window system.
  FrameWidget()->move(70, 90);
  Pump();
  SWP swp{};
  ASSERT_TRUE(WinQueryWindowPos(frame_, &swp));
  EXPECT_EQ(swp.x, 70);
  EXPECT_EQ(swp.y, screen_cy - 90 - swp.cy);
}

// A move whose news has not yet reached the window system when the close
// comes (both in one turn of the event loop, as on a busy machine): the
// close still finds the window where it was moved, so that is the place the
// program saves.
TEST_F(MirrorTest, a_close_right_after_a_move_finds_the_moved_place) {
  const int screen_cy = QGuiApplication::primaryScreen()->geometry().height();
  ASSERT_TRUE(WinSetWindowPos(frame_, 0, 20, 30, 600, 500, SWP_MOVE | SWP_SIZE));
  Pump();
  Log().clear();
  FrameWidget()->move(140, 110);
  QCloseEvent close;
  QCoreApplication::sendEvent(FrameWidget(), &close);
  const std::vector<Msg> closed = {{client_, WM_CLOSE, 0, 0}};
  EXPECT_EQ(Log(), closed);
  SWP swp{};
  ASSERT_TRUE(WinQueryWindowPos(frame_, &swp));
  EXPECT_EQ(swp.x, 140);
  EXPECT_EQ(swp.y, screen_cy - 110 - swp.cy);
}

TEST_F(MirrorTest, title_icon_and_tray_follow_the_frame) {
  QWidget *frame = FrameWidget();
  EXPECT_EQ(frame->windowTitle(), "Qt Test Client");
  EXPECT_FALSE(frame->windowIcon().isNull());
  EXPECT_TRUE(frame->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(frame->windowFlags() & Qt::WindowCloseButtonHint);
  auto *tray = frame->findChild<QSystemTrayIcon *>("kivro-tray");
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->toolTip(), "Qt Test Client");
  const QImage before = frame->windowIcon().pixmap(32, 32).toImage();

  WinSendMsg(frame_, WM_SETICON, WinLoadPointer(HWND_DESKTOP, 0, kActiveIcon), 0);
  WinSetWindowText(frame_, "Renamed");
  Pump();
  EXPECT_NE(frame->windowIcon().pixmap(32, 32).toImage(), before);
  EXPECT_EQ(tray->icon().pixmap(32, 32).toImage(), frame->windowIcon().pixmap(32, 32).toImage());
  EXPECT_EQ(frame->windowTitle(), "Renamed");
  EXPECT_EQ(tray->toolTip(), "Renamed");
  // The program's lines stand below the title.
  ASSERT_TRUE(WinSetTrayText(frame_, "Active\nhome.example.test\n198.51.100.7"));
  Pump();
  EXPECT_EQ(tray->toolTip(), "Renamed\nActive\nhome.example.test\n198.51.100.7");
  EXPECT_EQ(frame->windowTitle(), "Renamed") << "the title keeps to the title";
  ASSERT_TRUE(WinSetTrayText(frame_, nullptr));
  Pump();
  EXPECT_EQ(tray->toolTip(), "Renamed");
  EXPECT_FALSE(WinSetTrayText(client_, "x")) << "only a frame has a tray icon";

  // The tray's Open brings a minimised window back; its Close closes as the system menu does.
  QMenu *menu = tray->contextMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  WinSetWindowPos(frame_, 0, 0, 0, 0, 0, SWP_MINIMIZE);
  Pump();
  menu->actions()[0]->trigger();
  Pump();
  SWP swp{};
  ASSERT_TRUE(WinQueryWindowPos(frame_, &swp));
  EXPECT_FALSE(swp.fl & (SWP_MINIMIZE | SWP_HIDE));
  EXPECT_TRUE(frame->isVisible());
  EXPECT_FALSE(frame->windowState() & Qt::WindowMinimized);
  Log().clear();
  menu->actions()[1]->trigger();
  const std::vector<Msg> closed = {{client_, WM_CLOSE, 0, 0}};
  EXPECT_EQ(Log(), closed);
}

TEST_F(MirrorTest, frame_icons_hold_every_rendering_and_each_icon_is_read_once) {
  QWidget *frame = FrameWidget();
  const qint64 first = frame->windowIcon().cacheKey();
  ASSERT_FALSE(frame->windowIcon().isNull());

  // The same pointer again leaves the window's icon as it is.
  WinSendMsg(frame_, WM_SETICON, WinLoadPointer(HWND_DESKTOP, 0, kFrameId), 0);
  Pump();
  EXPECT_EQ(frame->windowIcon().cacheKey(), first);

  // Every rendering that decodes, in its own size; the broken one is left out.
  WinSendMsg(frame_, WM_SETICON, WinLoadPointer(HWND_DESKTOP, 0, kSizedIcon), 0);
  Pump();
  EXPECT_EQ(frame->windowIcon().availableSizes(), (QList<QSize>{QSize(16, 16), QSize(48, 48)}));
  EXPECT_EQ(frame->windowIcon().pixmap(48, 48).toImage().pixelColor(24, 24), QColor(Qt::blue));

  // Back to the first icon: the one read before, not a new reading.
  WinSendMsg(frame_, WM_SETICON, WinLoadPointer(HWND_DESKTOP, 0, kFrameId), 0);
  Pump();
  EXPECT_EQ(frame->windowIcon().cacheKey(), first);
  auto *tray = frame->findChild<QSystemTrayIcon *>("kivro-tray");
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->icon().cacheKey(), first);
}

// A hidden start: the frame with a hide button is placed and activated but
// never shown; the tray's Open shows it, and the window system knows it shown.
TEST_F(MirrorTest, the_tray_opens_a_frame_that_was_never_shown) {
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_HIDEBUTTON | FCF_MAXBUTTON | FCF_TASKLIST | FCF_ICON |
                FCF_ACCELTABLE;
  HWND client = 0;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "KivroQtTest", "", 0, 0, kFrameId, &client);
  ASSERT_NE(frame, 0u);
  ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 60, 100, 400, 300, SWP_SIZE | SWP_MOVE | SWP_ACTIVATE));
  Pump();
  QWidget *w = WidgetOf(frame);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->isVisible());
  auto *tray = w->findChild<QSystemTrayIcon *>("kivro-tray");
  ASSERT_NE(tray, nullptr);
  ASSERT_NE(tray->contextMenu(), nullptr);
  auto *open = tray->contextMenu()->findChild<QAction *>("kivro-tray-open");
  ASSERT_NE(open, nullptr);
  open->trigger();
  Pump();
  SWP swp{};
  ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
  EXPECT_FALSE(swp.fl & (SWP_MINIMIZE | SWP_HIDE));
  EXPECT_EQ(swp.cx, 400);
  EXPECT_TRUE(WinIsWindowVisible(frame));
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->windowState() & Qt::WindowMinimized);
  WinDestroyWindow(frame);
  Pump();
}

TEST_F(MirrorTest, frame_flags_choose_the_buttons) {
  struct Case {
    ULONG flags;
    bool min, max;
  } cases[] = {
      {FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_MAXBUTTON, true, true},
      {FCF_TITLEBAR | FCF_SYSMENU | FCF_HIDEBUTTON | FCF_MAXBUTTON, true, true},
      {FCF_TITLEBAR | FCF_SYSMENU, false, false},
  };
  for (const Case &c : cases) {
    ULONG flags = c.flags;
    HWND client = 0;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "KivroQtTest", "", 0, 0, kFrameId, &client);
    ASSERT_NE(frame, 0u);
    Pump();
    QWidget *w = WidgetOf(frame);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(bool(w->windowFlags() & Qt::WindowMinimizeButtonHint), c.min);
    EXPECT_EQ(bool(w->windowFlags() & Qt::WindowMaximizeButtonHint), c.max);
    EXPECT_FALSE(w->isVisible()) << "frames start hidden";
    WinDestroyWindow(frame);
    Pump();
  }
}

TEST_F(MirrorTest, help_panels_show_in_a_help_window) {
  const HWND help = OpenTestHelp();
  ASSERT_NE(help, 0u);
  Pump();
  QWidget *viewer = WidgetOf(help);
  ASSERT_NE(viewer, nullptr);
  EXPECT_FALSE(viewer->isVisible());
  EXPECT_EQ(WinSendMsg(help, HM_DISPLAY_HELP, kOptionsPage, HM_RESOURCEID), 0);
  Pump();
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_EQ(viewer->windowTitle().toStdString(), "Help for the test client");
  ASSERT_FALSE(FrameWidget()->windowIcon().isNull());
  EXPECT_EQ(viewer->windowIcon().pixmap(32, 32).toImage(), FrameWidget()->windowIcon().pixmap(32, 32).toImage())
      << "the help window carries the program's icon";
  const QString shown = viewer->findChild<QTextBrowser *>()->toPlainText();
  EXPECT_TRUE(shown.contains("Options")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("Where the address <comes> from.")) << shown.toStdString();
  SaveScreenshot(viewer, "test-help");
  viewer->close();
  Pump();
  EXPECT_FALSE(viewer->isVisible());
  HelpInfo info;
  ASSERT_TRUE(QueryHelp(help, &info));
  EXPECT_EQ(info.shown_panel, 0u);
  // Escape closes it too, with no window manager's button needed.
  EXPECT_EQ(WinSendMsg(help, HM_DISPLAY_HELP, kOptionsPage, HM_RESOURCEID), 0);
  Pump();
  ASSERT_TRUE(viewer->isVisible());
  QTest::keyClick(viewer->findChild<QTextBrowser *>(), Qt::Key_Escape);
  Pump();
  EXPECT_FALSE(viewer->isVisible());
  ASSERT_TRUE(QueryHelp(help, &info));
  EXPECT_EQ(info.shown_panel, 0u);
  WinDestroyHelpInstance(help);
}

TEST_F(MirrorTest, message_boxes_are_modal_with_text_title_and_buttons) {
  struct Case {
    ULONG style;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton press;
    ULONG result;
    const char *screenshot;
  } cases[] = {
      {MB_MOVEABLE | MB_ICONHAND | MB_CANCEL, QMessageBox::Cancel, QMessageBox::Cancel, MBID_CANCEL,
       "test-message-box-cancel"},
      {MB_YESNO, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, MBID_NO, "test-message-box-yes-no"},
      {MB_OK, QMessageBox::Ok, QMessageBox::Ok, MBID_OK, "test-message-box-ok"},
      {MB_ABORTRETRYIGNORE, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Ignore,
       MBID_IGNORE, "test-message-box-abort-retry-ignore"},
      // The Enter button is Qt's OK button under another text.
      {MB_ENTER, QMessageBox::Ok, QMessageBox::Ok, MBID_ENTER, "test-message-box-enter"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.style);
    bool seen = false;
    QString text, title, pressed_text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int tries = 0;
    // Guard: the box is looked for for five seconds, then any modal is closed.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (box != nullptr && !seen) {
        seen = true;
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        buttons = box->standardButtons();
        SaveScreenshot(box, c.screenshot);
        pressed_text = box->button(c.press)->text();
        box->button(c.press)->click();
      } else if (++tries > 500 && QApplication::activeModalWidget() != nullptr) {
        QApplication::activeModalWidget()->close();
      }
    });
    poll.start();
    const ULONG result =
        WinMessageBox(HWND_DESKTOP, frame_, "The window could not be placed.", "Error Msg#", 1001, c.style);
    poll.stop();
    EXPECT_TRUE(seen);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(text, "The window could not be placed.");
    EXPECT_EQ(title, "Error Msg#");
    EXPECT_EQ(buttons, c.buttons);
    if (c.style == MB_ENTER) {
      EXPECT_EQ(pressed_text, "Enter");
    }
    if (c.style & MB_ICONHAND) {
      EXPECT_EQ(icon, QMessageBox::Critical);
    }
  }
}

}  // namespace
