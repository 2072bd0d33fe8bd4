// SPDX-License-Identifier: GPL-2.0-or-later
// Real Qt input on the test program reaches its procedures as the same
// notifications that the input interface gives.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionSpinBox>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

#include "tests/platform/pm-qt/qt_fixture.h"

#ifdef KIVRO_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

// Sends mouse, key, focus and window-state changes to the Qt widgets that mirror the test program
// and checks what arrives on the window-system side. A control is named by its page and id, which
// lead both to its window handle and to its widget, so a test can act on one side and compare the
// other. Tests that check notifications empty the shared message log just before the action and
// then compare the whole log, so an extra or misplaced message fails as surely as a missing one.
// Changes made on the window-system side need a turn of the event loop before Qt shows them. A
// small X client at the end plays the tray for the docking test.
class InputTest : public QtDisplayTest {
 protected:
  // Looked up afresh on each call, because a test may tear the program down and start it again,
  // which replaces the widgets.
  QTabBar *Tabs() const {
    auto *bar = WidgetOf(notebook_)->findChild<QTabBar *>();
    EXPECT_NE(bar, nullptr);
    return bar;
  }
  void ClickTab(int index) { ClickOn(Tabs(), Tabs()->tabRect(index).center()); }
  // The arrows are no widgets of their own, so the style is asked where it draws them. The option
  // is filled in by hand and has to match the real spin box, or the computed rectangle and the
  // click would miss the arrow.
  void ClickSpinArrow(QSpinBox *spin, bool up) {
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.buttonSymbols = spin->buttonSymbols();
    option.frame = true;
    const QRect r = spin->style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                  up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown, spin);
    ClickOn(spin, r.center());
  }
  ULONG PageId(USHORT template_id) {
    NotebookInfo info;
    EXPECT_TRUE(QueryNotebook(notebook_, &info));
    for (const auto &p : info.pages) {
      if (p.window == Page(template_id)) return p.id;
    }
    return 0;
  }
  // Reads the window system's own copy of a control's text, to be held against what the Qt widget
  // shows.
  std::string CoreText(USHORT page, USHORT id) {
    char buffer[512];
    WinQueryWindowText(Item(page, id), sizeof buffer, buffer);
    return buffer;
  }
};

// Runs one table of cases, each on a freshly started program. A case pairs an action with the
// exact list of messages, in order, that the action has to leave in the log.
TEST_F(InputTest, user_actions_reach_the_procedures_as_their_notifications) {
  struct Case {
    const char *name;
    USHORT page;                // the page on top for the case
    std::function<void()> act;  // real Qt input
    // A function rather than a ready list: the window handles in the messages exist only once the
    // program has been started anew for the case.
    std::function<std::vector<Msg>()> expected;
  };
  // The lambdas keep this pointer, not handles, so they see the windows of the restarted program.
  auto *self = this;
  const Case cases[] = {
      {"typing, then a click on a notebook button that takes the focus", kAccountPage,
       [self] {
         self->ClickOn(self->ItemWidget(kAccountPage, kLogin));
         self->TypeInto(self->ItemWidget(kAccountPage, kLogin), "al");
         self->ClickOn(self->ItemWidget(kAccountPage, kNext));
       },
       [self] {
         // Typing "al" gives two EN_CHANGE, one for each letter. The field's EN_KILLFOCUS comes
         // before the command, since the button takes the focus as it is clicked.
         return std::vector<Msg>{
             self->Control(kAccountPage, kLogin, EN_SETFOCUS),
             self->Control(kAccountPage, kLogin, EN_CHANGE),
             self->Control(kAccountPage, kLogin, EN_CHANGE),
             self->Control(kAccountPage, kLogin, EN_KILLFOCUS),
             self->Command(kAccountPage, kNext),
         };
       }},
      {"a help button leaves the focus and sends WM_HELP", kAccountPage,
       [self] {
         self->ClickOn(self->ItemWidget(kAccountPage, kLogin));
         self->ClickOn(self->ItemWidget(kAccountPage, kHelp));
       },
       [self] {
         // No EN_KILLFOCUS may appear between the two: that is how the list proves that the help
         // button left the focus in the field.
         return std::vector<Msg>{
             self->Control(kAccountPage, kLogin, EN_SETFOCUS),
             self->Command(kAccountPage, kHelp, WM_HELP),
         };
       }},
      {"Return presses the push button that has the focus, from the keyboard", kAccountPage,
       [self] {
         // The focus is set on the window-system side and Qt follows in Pump. A failing ASSERT
         // leaves only this lambda, so the log is still compared afterwards.
         ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, self->Item(kAccountPage, kNext)));
         self->Pump();
         ASSERT_EQ(QApplication::focusWidget(), self->ItemWidget(kAccountPage, kNext));
         self->Press(Qt::Key_Return);
       },
       [self] {
         // Written out in full because of the FALSE: the command came from a push button, but
         // without the pointer.
         return std::vector<Msg>{
             {self->Page(kAccountPage), WM_COMMAND, kNext, MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE)},
         };
       }},
      {"radio buttons and the check box notify their clicks", kOptionsPage,
       [self] {
         self->ClickOn(self->ItemWidget(kOptionsPage, kNear));
         self->ClickOn(self->ItemWidget(kOptionsPage, kNear));  // already checked
         self->ClickOn(self->ItemWidget(kOptionsPage, kRepeat));
       },
       [self] {
         // The second click on kNear changes no check state and still has to notify, hence two
         // equal entries.
         return std::vector<Msg>{
             self->Control(kOptionsPage, kNear, BN_CLICKED),
             self->Control(kOptionsPage, kNear, BN_CLICKED),
             self->Control(kOptionsPage, kRepeat, BN_CLICKED),
         };
       }},
      {"a pick from the opened list", kOptionsPage,
       [self] {
         HWND list = self->Item(kOptionsPage, kDevice);
         for (const char *name : {"eth0", "wlan0"}) {
           WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(name));
         }
         // The items were put into the window system's list; the combo box has them only after
         // this turn of the event loop.
         self->Pump();
         auto *combo = self->ItemAs<QComboBox>(kOptionsPage, kDevice);
         self->ClickOn(combo);
         ASSERT_TRUE(combo->view()->isVisible()) << "the list did not open";
         QAbstractItemView *view = combo->view();
         // The list ignores a release that follows its opening too closely.
         QTest::qWait(QApplication::doubleClickInterval() + 100);
         // Row 1 is "wlan0". The rectangle is in the coordinates of the view's viewport, so the
         // mouse events go to the viewport and not to the view.
         const QRect r = view->visualRect(view->model()->index(1, 0));
         QTest::mouseMove(view->viewport(), r.center());
         QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
         self->Pump();
       },
       [self] { return std::vector<Msg>{self->Control(kOptionsPage, kDevice, CBN_EFCHANGE)}; }},
      {"the spin button's arrows", kOptionsPage,
       [self] {
         static const char *const kItems[] = {"5", "10", "20"};
         WinSendMsg(self->Item(kOptionsPage, kInterval), SPBM_SETARRAY, MPFROMP(kItems), 3);
         self->Pump();
         // Drops whatever filling the array caused, so that the list below holds the two arrow
         // clicks alone.
         Log().clear();
         self->ClickSpinArrow(self->ItemAs<QSpinBox>(kOptionsPage, kInterval), true);
         self->ClickSpinArrow(self->ItemAs<QSpinBox>(kOptionsPage, kInterval), false);
       },
       [self] {
         const HWND spin = self->Item(kOptionsPage, kInterval);
         const HWND page = self->Page(kOptionsPage);
         auto n = [&](USHORT code) { return Msg{page, WM_CONTROL, MPFROM2SHORT(kInterval, code), MPFROMHWND(spin)}; };
         // The first click also brings the focus, the second finds it there, so SPBN_SETFOCUS
         // comes once. Each arrow is reported before the change it makes.
         return std::vector<Msg>{n(SPBN_SETFOCUS), n(SPBN_UPARROW), n(SPBN_CHANGE), n(SPBN_DOWNARROW), n(SPBN_CHANGE)};
       }},
      {"a tab click selects the page", kAccountPage, [self] { self->ClickTab(2); },
       [self] {
         // The notebook tells its owner, the client window, and not the page that comes up.
         return std::vector<Msg>{{self->client_, WM_CONTROL, MPFROM2SHORT(kNotebookId, BKN_PAGESELECTED), 0}};
       }},
      {"space on the focused button clicks it once", kLogPage,
       [self] {
         self->ClickOn(self->ItemWidget(kLogPage, kUpdate));
         self->Press(Qt::Key_Space);
       },
       [self] {
         // Two commands, told apart by their source: the first from the mouse click that gives the
         // button the focus, the second from the space key, with FALSE for the pointer. A space
         // that acted on both press and release would add a third.
         return std::vector<Msg>{self->Command(kLogPage, kUpdate),
                                 {self->Page(kLogPage), WM_COMMAND, kUpdate, MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE)}};
       }},
      {"a mnemonic with Alt clicks its button once", kAccountPage,
       [self] {
         self->ClickOn(self->ItemWidget(kAccountPage, kLogin));
         self->Press(Qt::Key_M, Qt::AltModifier);
       },
       [self] {
         // The mnemonic acts as a click: the radio button takes the focus.
         return std::vector<Msg>{
             self->Control(kAccountPage, kLogin, EN_SETFOCUS),
             self->Control(kAccountPage, kLogin, EN_KILLFOCUS),
             self->Control(kAccountPage, kMany, BN_CLICKED),
         };
       }},
      {"a label's mnemonic moves the focus to its field", kAccountPage,
       [self] {
         self->ClickOn(self->ItemWidget(kAccountPage, kMany));
         self->Press(Qt::Key_L, Qt::AltModifier);
         EXPECT_EQ(QApplication::focusWidget(), self->ItemWidget(kAccountPage, kLogin));
       },
       [self] {
         // The click on kMany gives BN_CLICKED; Alt+L then adds nothing but the field's
         // EN_SETFOCUS, so the label itself sends no message.
         return std::vector<Msg>{
             self->Control(kAccountPage, kMany, BN_CLICKED),
             self->Control(kAccountPage, kLogin, EN_SETFOCUS),
         };
       }},
      {"F3 gives the accelerator's command, which closes", kAccountPage,
       [self] {
         // The focus is put into an entry field first, to show that the accelerator also works
         // while a field has the keyboard.
         self->ClickOn(self->ItemWidget(kAccountPage, kLogin));
         self->Press(Qt::Key_F3);
       },
       [self] {
         // The command reaches the client marked as an accelerator's, and the client's answer to
         // it, WM_CLOSE, follows in the same log.
         return std::vector<Msg>{
             self->Control(kAccountPage, kLogin, EN_SETFOCUS),
             {self->client_, WM_COMMAND, kCloseCommand, MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE)},
             {self->client_, WM_CLOSE, 0, 0},
         };
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Called by hand to give the case a new program. The test framework's own SetUp came before
    // the loop and its TearDown comes after it, so the calls stay paired.
    TearDown();
    SetUp();
    TurnTo(c.page);
    // Start-up and the page turn may log messages of their own; from here on the log belongs to
    // the action.
    Log().clear();
    c.act();
    EXPECT_EQ(Log(), c.expected());
  }
}

// Letters typed on the tab bar go nowhere: no button of the page on top is
// pressed by its mnemonic letter without Alt.
TEST_F(InputTest, plain_letters_on_the_tabs_press_no_button) {
  // The order matters for the check after the loop, which needs the log page to be the one left on
  // top.
  for (USHORT page : {kAccountPage, kOptionsPage, kLogPage}) {
    SCOPED_TRACE(page);
    TurnTo(page);
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, notebook_));
    Pump();
    ASSERT_EQ(QApplication::focusWidget(), Tabs());
    Log().clear();
    TypeInto(Tabs(), "chris bunhem");
    TypeInto(Tabs(), "CBUH");
    EXPECT_EQ(Log(), std::vector<Msg>{});
    // The letters must not move the focus off the tabs either.
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), notebook_);
  }
  // The counter-check: with Alt, the same kind of letter does press its button, so the empty logs
  // above do not come from mnemonics that are simply dead.
  Press(Qt::Key_U, Qt::AltModifier);
  EXPECT_EQ(Log(), std::vector<Msg>{Command(kLogPage, kUpdate)});
}

// Typing or pasting past a field's limit (in bytes of UTF-8) shows only
// what the window system keeps, readable or not.
TEST_F(InputTest, fields_show_only_what_their_limit_keeps) {
  // The limit is 6 bytes in each row. "abcdefghijk" is cut to its first six letters, while four
  // "ä" at two bytes each make 8 bytes, of which three letters, exactly 6 bytes, are kept.
  struct Case {
    USHORT id;
    bool paste;
    QString typed;
    QString kept;
  } cases[] = {
      {kLogin, false, "abcdefghijk", "abcdef"},
      {kLogin, false, QString::fromUtf8("\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"),
       QString::fromUtf8("\xC3\xA4\xC3\xA4\xC3\xA4")},
      {kLogin, true, "0123456789", "012345"},
      {kSecret, false, "secret-and-more", "secret"},
      {kSecret, true, "pasted-and-more", "pasted"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    // The rows share one window, so the text of the row before is removed first; otherwise it
    // would use up part of the limit.
    WinSetWindowText(Item(kAccountPage, c.id), "");
    WinSendMsg(Item(kAccountPage, c.id), EM_SETTEXTLIMIT, MPFROMSHORT(6), 0);
    Pump();
    auto *edit = ItemAs<QLineEdit>(kAccountPage, c.id);
    ASSERT_NE(edit, nullptr);
    ClickOn(edit);
    if (c.paste) {
      QApplication::clipboard()->setText(c.typed);
      Press(Qt::Key_V, Qt::ControlModifier);
    } else {
      // Key events that carry their text, as a keyboard layout gives them
      // (QTest's key names are ASCII only).
      for (const QChar ch : c.typed) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
        Pump();
      }
    }
    EXPECT_EQ(edit->text(), c.kept);
    // Only the login field is also compared on the window system's side; for kSecret the check
    // rests on what the widget holds.
    if (c.id == kLogin) {
      EXPECT_EQ(CoreText(kAccountPage, c.id), c.kept.toStdString());
    }
    // What is shown is the user's own text, so editing it goes on from there.
    Press(Qt::Key_Backspace);
    // One letter goes, not one byte: "äää" becomes "ää", which is 4 bytes in the window system.
    // left() counts Qt characters, and "ä" is a single one.
    EXPECT_EQ(edit->text(), c.kept.left(c.kept.size() - 1));
    QApplication::clipboard()->clear();
  }
}

// The page keys turn the pages from anywhere in the notebook; F1 asks the
// client for help.
TEST_F(InputTest, page_keys_turn_the_pages_and_f1_asks_for_help) {
  // Each step starts from the tab the step before it left. From tab 0 the keys lead to 1 and 2,
  // wrap forward to 0, wrap back to 2, and then go to 1, 0 and 1, so the rows cannot be reordered
  // on their own.
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int tab;
  } steps[] = {
      {Qt::Key_Tab, Qt::ControlModifier, 1},    {Qt::Key_PageDown, Qt::ControlModifier, 2},
      {Qt::Key_Tab, Qt::ControlModifier, 0},    {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2},
      {Qt::Key_PageUp, Qt::ControlModifier, 1}, {Qt::Key_PageUp, Qt::AltModifier, 0},
      {Qt::Key_PageDown, Qt::AltModifier, 1},
  };
  // The first turn starts from inside a field. After it the focus is on the tab bar, as the loop
  // checks, so the later turns start from there.
  ClickOn(ItemWidget(kAccountPage, kLogin));
  for (const Step &s : steps) {
    SCOPED_TRACE(s.tab);
    Press(s.key, s.mods);
    EXPECT_EQ(Tabs()->currentIndex(), s.tab);
    EXPECT_EQ(QApplication::focusWidget(), Tabs());
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), notebook_);
  }
  Log().clear();
  Press(Qt::Key_F1);
  // The help request goes to the client, marked as coming from an accelerator, and nothing else
  // may be logged.
  EXPECT_EQ(Log(), (std::vector<Msg>{{client_, WM_HELP, 0, MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE)}}));
}

// Qt's focus moves among the watched widgets, in order. A move through no
// widget at all (a cleared focus) shows as "-": Qt reports a cleared focus
// to assistive technology as a focus event of the widget that had it, so a
// screen reader hears the old control regain the focus before it loses it.
class FocusRecorder : public QObject {
 public:
  FocusRecorder(QWidget *a, QWidget *b) : watched_{a, b} {
    // Passing this as the context ends the connection when the recorder is destroyed.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *from, QWidget *to) { events.push_back(NameOf(from) + " > " + NameOf(to)); });
  }
  std::vector<std::string> events;

 private:
  std::string NameOf(QWidget *w) const {
    if (w == nullptr) return "-";
    return w == watched_[0] ? "login" : w == watched_[1] ? "secret" : "other";
  }
  // In the order that NameOf relies on: first the login field, then the secret one.
  QWidget *watched_[2];
};

// A Tab moves the focus once, from the old field straight to the new one.
TEST_F(InputTest, a_tab_moves_the_focus_once) {
  QWidget *login = ItemWidget(kAccountPage, kLogin);
  QWidget *secret = ItemWidget(kAccountPage, kSecret);
  ClickOn(login);
  ASSERT_EQ(QApplication::focusWidget(), login);
  // The list is copied out and the recorder ends with the inner scope, so later focus changes are
  // not recorded.
  std::vector<std::string> events;
  {
    FocusRecorder recorder(login, secret);
    Press(Qt::Key_Tab);
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    events = recorder.events;
  }
  // The exact list rules out a detour: a focus cleared on the way would show as "login > -" and "-
  // > secret" in place of the first entry.
  EXPECT_EQ(events, (std::vector<std::string>{"login > secret", "secret > login"}));
  EXPECT_EQ(QApplication::focusWidget(), login);
  // A focus that goes to no window of ours leaves Qt's focus too.
  ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, 0));
  Pump();
  EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

// Escape closes the help window, and the keyboard goes back to the main
// window's field, also where no window manager would hand it on.
TEST_F(InputTest, escape_closes_help_and_the_keyboard_returns_to_the_window) {
  const HWND help = OpenTestHelp();
  ASSERT_NE(help, 0u);
  QWidget *login = ItemWidget(kAccountPage, kLogin);
  ClickOn(login);
  // Window activation is settled with the window system and arrives some time later, so conditions
  // are polled for up to 10 seconds. The check is made once more after the loop, so one that comes
  // true at the last moment still counts.
  auto settles = [&](auto check) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!check() && std::chrono::steady_clock::now() < deadline) {
      Pump();
      QTest::qWait(10);
    }
    return check();
  };
  // The main window has to be active before help opens; otherwise its being active at the end
  // would not show that the keyboard came back.
  ASSERT_TRUE(settles([&] { return QApplication::activeWindow() == FrameWidget(); }));
  EXPECT_EQ(WinSendMsg(help, HM_DISPLAY_HELP, kOptionsPage, HM_RESOURCEID), 0);
  QWidget *viewer = WidgetOf(help);
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(settles([&] { return QApplication::activeWindow() == viewer; })) << "the help window has no keyboard";
  QTest::keyClick(viewer->findChild<QTextBrowser *>(), Qt::Key_Escape);
  EXPECT_TRUE(settles([&] { return !viewer->isVisible() && QApplication::activeWindow() == FrameWidget(); }))
      << "the keyboard did not come back";
  // The active window and the focus widget are waited for separately, as the window can be active
  // before its field has the focus again.
  EXPECT_TRUE(settles([&] { return QApplication::focusWidget() == login; }));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Item(kAccountPage, kLogin));
  WinDestroyHelpInstance(help);
  Pump();
}

// Arrow keys move within a radio group and select; the Tab key stops at the
// group's selected button; Qt and accessibility see radio buttons.
TEST_F(InputTest, radio_groups_take_arrows_and_one_tab_stop) {
  TurnTo(kOptionsPage);
  auto *far = ItemAs<QRadioButton>(kOptionsPage, kFar);
  auto *near = ItemAs<QRadioButton>(kOptionsPage, kNear);
  ASSERT_NE(far, nullptr);
  ASSERT_NE(near, nullptr);
  // Selects kFar as the starting point; its own notification is then cleared away.
  ClickOn(far);
  Log().clear();
  Press(Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), near);
  EXPECT_TRUE(near->isChecked());
  EXPECT_FALSE(far->isChecked());
  Press(Qt::Key_Down);  // wraps
  EXPECT_EQ(QApplication::focusWidget(), far);
  EXPECT_TRUE(far->isChecked());
  // Two arrow presses, two clicks notified: kNear on the way down, then kFar after the wrap. The
  // buttons that lose their check send nothing.
  EXPECT_EQ(Log(),
            (std::vector<Msg>{Control(kOptionsPage, kNear, BN_CLICKED), Control(kOptionsPage, kFar, BN_CLICKED)}));
  // Wraps from kFar back to kNear. The Tab check below needs this, since Tab has to land on the
  // selected button and not simply on the first of the group.
  Press(Qt::Key_Up);
  // From the tabs, Tab lands on the selected radio button, then the list.
  ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, notebook_));
  Pump();
  Press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), near);
  Press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), ItemWidget(kOptionsPage, kDevice));
  for (QRadioButton *b : {far, near}) {
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(b);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::RadioButton);
    // Assistive technology has to see the same selection: kNear checked, kFar not.
    EXPECT_EQ(a->state().checked, b == near);
  }
}

// A focus the keyboard moves shows its frame; one the pointer moves does not.
TEST_F(InputTest, keyboard_focus_moves_show_the_focus_frame) {
  // Both flags are needed: the focus itself, and the window's note that the keyboard moved it.
  // initFrom takes the second from the widget's window, so a click anywhere in that window can
  // change it for the next check.
  auto frame_shown = [](QWidget *w) {
    QStyleOption option;
    option.initFrom(w);
    return (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange);
  };
  TurnTo(kOptionsPage);
  ClickOn(ItemWidget(kOptionsPage, kRepeat));
  EXPECT_FALSE(frame_shown(ItemWidget(kOptionsPage, kRepeat))) << "clicked";
  Press(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), ItemWidget(kOptionsPage, kInterval));
  EXPECT_TRUE(frame_shown(ItemWidget(kOptionsPage, kInterval))) << "tabbed";
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(frame_shown(ItemWidget(kOptionsPage, kRepeat))) << "tabbed back";
  SaveScreenshot(FrameWidget(), "test-focus-frame");
  ClickOn(ItemWidget(kOptionsPage, kFar));
  EXPECT_FALSE(frame_shown(ItemWidget(kOptionsPage, kFar))) << "clicked again";
  // Ctrl+Tab follows a click, so the keyboard flag has just been cleared and must be set anew by
  // the page turn.
  Press(Qt::Key_Tab, Qt::ControlModifier);  // the page keys move it too
  EXPECT_TRUE(frame_shown(Tabs())) << "turned by the keyboard";
}

// Each click is checked on the widgets, and the window system is asked with BM_QUERYCHECK as well,
// so a widget that toggled on its own would show as a disagreement.
TEST_F(InputTest, check_states_follow_the_window_system_not_qt) {
  TurnTo(kOptionsPage);
  auto *far = ItemAs<QRadioButton>(kOptionsPage, kFar);
  auto *near = ItemAs<QRadioButton>(kOptionsPage, kNear);
  ClickOn(far);
  EXPECT_TRUE(far->isChecked());
  EXPECT_FALSE(near->isChecked());
  ClickOn(near);
  EXPECT_FALSE(far->isChecked());
  EXPECT_TRUE(near->isChecked());
  ClickOn(near);  // Qt alone would uncheck a non-exclusive radio button
  EXPECT_TRUE(near->isChecked());
  EXPECT_EQ(WinSendMsg(Item(kOptionsPage, kNear), BM_QUERYCHECK, 0, 0), 1);
  auto *repeat = ItemAs<QAbstractButton>(kOptionsPage, kRepeat);
  ClickOn(repeat);
  EXPECT_TRUE(repeat->isChecked());
  EXPECT_EQ(WinSendMsg(Item(kOptionsPage, kRepeat), BM_QUERYCHECK, 0, 0), 1);
}

// After each key both sides are asked for the focus, because one of them could move without the
// other.
TEST_F(InputTest, tab_moves_the_focus_in_template_order_and_qt_follows) {
  ClickOn(ItemWidget(kAccountPage, kLogin));
  Press(Qt::Key_Tab);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Item(kAccountPage, kSecret));
  EXPECT_EQ(QApplication::focusWidget(), ItemWidget(kAccountPage, kSecret));
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Item(kAccountPage, kLogin));
  EXPECT_EQ(QApplication::focusWidget(), ItemWidget(kAccountPage, kLogin));
}

TEST_F(InputTest, qt_focus_follows_the_window_systems_focus) {
  // The steps start from a program that has given the focus to nobody, and Qt must not have picked
  // a widget by itself.
  ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), 0u);
  EXPECT_EQ(QApplication::focusWidget(), nullptr) << "Qt invents no focus of its own";
  struct Step {
    USHORT page, id;  // id 0: the focus goes nowhere
  } steps[] = {
      {kAccountPage, kSecret},
      {kOptionsPage, kInterval},  // a page turned to the top afterwards
      {kLogPage, kLogbook},
      {kLogPage, 0},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.id);
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, s.id != 0 ? Item(s.page, s.id) : 0));
    // The page comes up only after the focus was set. A widget on a hidden page cannot hold Qt's
    // focus, so this is where Qt has to catch up, and the check waits until then.
    TurnTo(s.page);
    EXPECT_EQ(QApplication::focusWidget(), s.id != 0 ? ItemWidget(s.page, s.id) : nullptr);
  }
  ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, notebook_));
  Pump();
  // The notebook has no single widget that takes keys; its focus shows on the tab bar.
  EXPECT_EQ(QApplication::focusWidget(), WidgetOf(notebook_)->findChild<QTabBar *>());
}

// The login field gets the focus first, so that a click on the read-only field has something to
// take away.
TEST_F(InputTest, read_only_fields_take_no_focus) {
  ClickOn(ItemWidget(kAccountPage, kLogin));
  auto *shown = ItemAs<QLineEdit>(kAccountPage, kShownName);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isReadOnly());
  EXPECT_EQ(shown->focusPolicy(), Qt::NoFocus);
  ClickOn(shown);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Item(kAccountPage, kLogin));
  EXPECT_EQ(QApplication::focusWidget(), ItemWidget(kAccountPage, kLogin));
}

TEST_F(InputTest, typed_spin_text_picks_an_item_or_reverts) {
  TurnTo(kOptionsPage);
  static const char *const kItems[] = {"5", "10", "20", "30", "60"};
  WinSendMsg(Item(kOptionsPage, kInterval), SPBM_SETARRAY, MPFROMP(kItems), 5);
  Pump();
  auto *spin = ItemAs<QSpinBox>(kOptionsPage, kInterval);
  ASSERT_NE(spin, nullptr);
  // The rows build on each other: "20" is in the list and stays, "7" is not and falls back to the
  // 20 before it, and "60" is taken again.
  struct Step {
    const char *typed;
    const char *shown;
  } steps[] = {{"20", "20"}, {"7", "20"}, {"60", "60"}};
  for (const Step &s : steps) {
    SCOPED_TRACE(s.typed);
    ClickOn(spin);
    // Selects the old text so that the typing replaces it; without this "7" would be added to
    // "20".
    spin->selectAll();
    TypeInto(spin, s.typed);
    Press(Qt::Key_Tab);  // leaving the field decides
    SpinInfo info;
    ASSERT_TRUE(QuerySpin(Item(kOptionsPage, kInterval), &info));
    // The index is checked against both ends before it is used, as it picks from the list below.
    ASSERT_GE(info.index, 0);
    ASSERT_LT(static_cast<size_t>(info.index), info.items.size());
    EXPECT_EQ(info.items[static_cast<size_t>(info.index)], s.shown);
    EXPECT_EQ(spin->text().toStdString(), s.shown);
  }
}

// Qt counts characters and one per line end, the window system counts bytes and two per line end.
// The end of this text is at 32 for Qt and at 36 here, so an offset passed on unconverted would
// fail.
TEST_F(InputTest, logbook_cursor_moves_reach_the_window_system_as_byte_offsets) {
  TurnTo(kLogPage);
  const HWND log = Item(kLogPage, kLogbook);
  // "ä" and "ö" take two bytes each, the line ends two: offsets are bytes.
  const char *text = "first line\r\nzweite Zeile \xC3\xA4\xC3\xB6\r\nthird";
  WinSendMsg(log, MLM_SETSEL, 0, 0);
  WinSendMsg(log, MLM_INSERT, MPFROMP(text), 0);
  // Puts the cursor back to the start after the insertion.
  WinSendMsg(log, MLM_SETSEL, 0, 0);
  Pump();
  auto *edit = ItemAs<QPlainTextEdit>(kLogPage, kLogbook);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->toPlainText().toStdString(), "first line\nzweite Zeile \xC3\xA4\xC3\xB6\nthird");
  ClickOn(edit, QPoint(2, 2));
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    ULONG offset;
  } steps[] = {
      {Qt::Key_Home, Qt::ControlModifier, 0},
      {Qt::Key_Down, Qt::NoModifier, 12},
      {Qt::Key_End, Qt::NoModifier, 12 + 17},
      {Qt::Key_End, Qt::ControlModifier, 12 + 17 + 2 + 5},
  };
  for (const Step &s : steps) {
    Press(s.key, s.mods);
    MleInfo info;
    ASSERT_TRUE(QueryMle(log, &info));
    EXPECT_EQ(info.cursor, s.offset) << "after key " << s.key;
  }
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), log);
}

TEST_F(InputTest, closing_the_window_asks_the_program) {
  FrameWidget()->close();
  const std::vector<Msg> expected = {{client_, WM_CLOSE, 0, 0}};
  // Compared without a Pump before it: WM_CLOSE must have reached the client by the time close()
  // returns.
  EXPECT_EQ(Log(), expected);
  EXPECT_TRUE(FrameWidget()->isVisible()) << "the program decides; it has not destroyed it yet";
  EXPECT_TRUE(Pump()) << "the client's WM_CLOSE posts WM_QUIT";
}

TEST_F(InputTest, minimise_and_restore_reach_the_frame) {
  FrameWidget()->showMinimized();
  Pump();
  SWP swp{};
  ASSERT_TRUE(WinQueryWindowPos(frame_, &swp));
  EXPECT_TRUE(swp.fl & SWP_MINIMIZE);
  FrameWidget()->showNormal();
  Pump();
  ASSERT_TRUE(WinQueryWindowPos(frame_, &swp));
  // Restoring has to clear both flags, since a frame that is still marked either way is not at its
  // normal size.
  EXPECT_FALSE(swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE));
  FrameWidget()->showMaximized();
  Pump();
  ASSERT_TRUE(WinQueryWindowPos(frame_, &swp));
  EXPECT_TRUE(swp.fl & SWP_MAXIMIZE);
}

// Qt's minimise button on a frame with a hide button hides it where the tray
// can bring it back, and minimises it where there is no tray; either way the
// tray's Open shows it again.
TEST_F(InputTest, minimising_a_frame_with_a_hide_button_hides_it_only_with_a_tray) {
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_HIDEBUTTON | FCF_MAXBUTTON | FCF_TASKLIST | FCF_ICON |
                FCF_ACCELTABLE;
  HWND client = 0;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "KivroQtTest", "", 0, 0, kFrameId, &client);
  ASSERT_NE(frame, 0u);
  ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 60, 100, 400, 300, SWP_SIZE | SWP_MOVE | SWP_ACTIVATE | SWP_SHOW));
  Pump();
  QWidget *w = WidgetOf(frame);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
  // The icon object is there with or without a tray on the desktop, so it is looked up by name and
  // its absence is a failure.
  auto *tray = w->findChild<QSystemTrayIcon *>("kivro-tray");
  ASSERT_NE(tray, nullptr);
  // What is expected depends on the desktop the test runs on, so this is settled before the frame
  // is minimised.
  const bool with_tray = tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
  w->showMinimized();
  Pump();
  SWP swp{};
  ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
  // Exactly one of the two flags may be set: a frame hidden in the tray is not minimised too, and
  // the other way round.
  EXPECT_EQ(swp.fl & (SWP_MINIMIZE | SWP_HIDE), with_tray ? ULONG{SWP_HIDE} : ULONG{SWP_MINIMIZE})
      << (with_tray ? "with a tray" : "without a tray");
  EXPECT_EQ(w->isVisible(), !with_tray);
  // The action is triggered directly, so this step also runs where there is no tray to open a menu
  // from.
  tray->contextMenu()->actions()[0]->trigger();  // Open
  Pump();
  ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
  EXPECT_FALSE(swp.fl & (SWP_MINIMIZE | SWP_HIDE));
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->windowState() & Qt::WindowMinimized);
  WinDestroyWindow(frame);
  Pump();
}

#ifdef KIVRO_HAVE_XCB
// An XEmbed tray manager of the test's own on the X server: it takes the
// tray selection, says so on the root window as a panel does, and sees the
// dock requests that come to it.
class TrayManager {
 public:
  // When the connection fails, root_ stays 0 and Ok() reports it; the connection object still has
  // to be given back by the destructor.
  TrayManager() {
    int screen = 0;
    c_ = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(c_)) return;
    const xcb_setup_t *setup = xcb_get_setup(c_);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // Walks to the display's default screen. The selection is named after its number, so screen 0
    // gives _NET_SYSTEM_TRAY_S0.
    for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
    root_ = it.data->root;
    selection_ = Atom("_NET_SYSTEM_TRAY_S" + std::to_string(screen));
    opcode_ = Atom("_NET_SYSTEM_TRAY_OPCODE");
    window_ = xcb_generate_id(c_);
    // The window is never shown. It exists to own the selection and to be the address for dock
    // requests.
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(c_);
  }
  ~TrayManager() {
    if (window_ != 0) xcb_destroy_window(c_, window_);
    xcb_disconnect(c_);
  }
  bool Ok() const { return root_ != 0; }
  // A failed request counts as no owner. Replies from xcb are allocated with malloc, hence the
  // free.
  bool SelectionOwned() {
    auto *reply = xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr);
    const bool owned = reply != nullptr && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
  }
  // The selection is taken before the announcement, because a client that hears MANAGER looks up
  // the owner and has to find this window. The message carries the time, the selection and the
  // owner, in that order. The flush is needed because xcb holds requests back in its buffer.
  void Start() {
    xcb_set_selection_owner(c_, window_, selection_, XCB_CURRENT_TIME);
    xcb_client_message_event_t manager{};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = root_;
    manager.type = Atom("MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection_;
    manager.data.data32[2] = window_;
    xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&manager));
    xcb_flush(c_);
  }
  /// The window a dock request asked for, 0 while none came.
  xcb_window_t DockRequested() {
    while (xcb_generic_event_t *event = xcb_poll_for_event(c_)) {
      // The top bit marks events that another client sent, as dock requests are; it is masked off
      // so that the type compares equal.
      if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
        auto *m = reinterpret_cast<xcb_client_message_event_t *>(event);
        // In a tray message the second value is the request, 0 for docking, and the third is the
        // icon's window.
        if (m->type == opcode_ && m->data.data32[1] == 0) docked_ = m->data.data32[2];
      }
      std::free(event);
    }
    return docked_;
  }

 private:
  // The 0 creates the atom when it does not exist yet, which is likely where no tray has run. A
  // failed request gives XCB_ATOM_NONE.
  xcb_atom_t Atom(const std::string &name) {
    auto *reply =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }

  xcb_connection_t *c_ = nullptr;
  xcb_window_t root_ = 0, window_ = 0, docked_ = 0;
  xcb_atom_t selection_ = 0, opcode_ = 0;
};

// A frame shown with no tray on the desktop: when a tray starts later (as a
// panel after autostart), the frame's icon is docked there.
TEST_F(InputTest, an_xembed_tray_that_starts_later_gets_the_icon) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
  TrayManager manager;
  ASSERT_TRUE(manager.Ok());
  // Taking the selection would push out the desktop's own tray, so the test stands back.
  if (manager.SelectionOwned()) GTEST_SKIP() << "a tray runs on this display already";
  auto *tray = FrameWidget()->findChild<QSystemTrayIcon *>("kivro-tray");
  ASSERT_NE(tray, nullptr);
  manager.Start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Qt and the tray manager sit in one thread on two connections. Neither may block, so the loop
  // polls one and then lets Qt handle its events, until a request comes or 20 seconds are over.
  while (manager.DockRequested() == 0 && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_NE(manager.DockRequested(), 0u) << "the icon was not docked in the tray that came";
}
#endif

}  // namespace
