// SPDX-License-Identifier: GPL-2.0-or-later
// The main window: the notebook's first page, the recorded geometry, which
// page turns save, closing, and help requests handed to the page on top.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/pm/input.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/window_query.h"
#include "state/client_state.h"
#include "tests/ui/ui_fixture.h"

namespace {

std::vector<ULONG> help_panels_;

// Takes the panel number from the first message parameter and answers 0; all other messages get
// the default handling.
MRESULT HelpRecorderProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == HM_DISPLAY_HELP) {
    help_panels_.push_back(static_cast<ULONG>(LONGFROMMP(mp1)));
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class MainWindow : public UiTest {
 protected:
  /// A window that records the panels asked for stands in for the help instance.
  void RecordHelp() {
    ASSERT_TRUE(WinRegisterClass(ClientState.hab, "HelpRecorder", HelpRecorderProc, 0, 0));
    // HWND_OBJECT as the parent makes a window that receives messages but is never displayed, so
    // it cannot disturb the focus or the layout under test.
    help_recorder_ = WinCreateWindow(HWND_OBJECT, "HelpRecorder", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
    ASSERT_NE(help_recorder_, 0u);
    ClientState.hwndHelp = help_recorder_;
    // A headless start leaves both the flag and the handle at 0, so both are filled in here.
    ClientState.HelpAvailable = 1;
    help_panels_.clear();
  }
  void TearDown() override {
    // The flag and the handle are reset before the window is destroyed, so that ClientState never
    // names a window that is gone. Tests without RecordHelp have 0 here and skip this.
    if (help_recorder_ != 0) {
      ClientState.HelpAvailable = 0;
      ClientState.hwndHelp = 0;
      WinDestroyWindow(help_recorder_);
    }
    UiTest::TearDown();
  }
  HWND help_recorder_ = 0;

  // Gives 0 when the frame cannot be queried.
  HWND Client() const {
    FrameInfo info;
    return QueryFrame(frame_, &info) ? info.client : 0;
  }
  void ExpectGeometry(LONG x, LONG y, LONG cx, LONG cy) const {
    EXPECT_EQ(ClientState.X, x);
    EXPECT_EQ(ClientState.Y, y);
    EXPECT_EQ(ClientState.CX, cx);
    EXPECT_EQ(ClientState.CY, cy);
  }
  /// The notebook fills the client area.
  void ExpectNotebookFillsClient() const {
    WindowInfo client, notebook;
    ASSERT_TRUE(QueryWindowInfo(Client(), &client));
    ASSERT_TRUE(QueryWindowInfo(ClientState.hwndNotebook, &notebook));
    EXPECT_EQ(notebook.x, 0);
    EXPECT_EQ(notebook.y, 0);
    EXPECT_EQ(notebook.cx, client.cx);
    EXPECT_EQ(notebook.cy, client.cy);
    EXPECT_TRUE(notebook.visible);
  }
};

// last_update is spliced into the profile as text; top is the page expected to be in front after
// the start.
struct TopCase {
  const char *label;
  const char *last_update;
  ULONG top;
};

class MainWindowStart : public MainWindow, public ::testing::WithParamInterface<TopCase> {};

TEST_P(MainWindowStart, first_page_follows_the_last_update) {
  const TopCase &c = GetParam();
  Start(DefaultProfile(std::string("LastUpdate=") + c.last_update + "\n"));
  EXPECT_EQ(TopPage(), c.top);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), ClientState.hwndNotebook);
  NotebookInfo info;
  ASSERT_TRUE(QueryNotebook(ClientState.hwndNotebook, &info));
  std::vector<std::string> tabs;
  for (const NotebookPageInfo &p : info.pages) tabs.push_back(p.tab_text);
  EXPECT_EQ(tabs, (std::vector<std::string>{"User Info", "Host Info", "Status Info", "Service Info"}));
  EXPECT_EQ(Text(frame_), "Ovinta Client");
}

// Only 0 opens the User page. A negative value such as -5 still opens the Status page, so the rule
// is "not zero" rather than "greater than zero".
INSTANTIATE_TEST_SUITE_P(MainWindow, MainWindowStart,
                         ::testing::Values(TopCase{"never_updated_user_page", "0", kUserPage},
                                           TopCase{"updated_status_page", "1700000000", kStatusPage},
                                           TopCase{"negative_counts_as_updated", "-5", kStatusPage}),
                         [](const auto &p) { return std::string(p.param.label); });

TEST_F(MainWindow, start_places_the_frame_from_the_profile) {
  // Four different numbers, so that swapped fields cannot pass unnoticed.
  Start(DefaultProfile("X=120\nY=80\nCX=600\nCY=500\n"));
  SWP swp{};
  ASSERT_TRUE(WinQueryWindowPos(frame_, &swp));
  EXPECT_EQ(swp.x, 120);
  EXPECT_EQ(swp.y, 80);
  EXPECT_EQ(swp.cx, 600);
  EXPECT_EQ(swp.cy, 500);
  ExpectGeometry(120, 80, 600, 500);
  ExpectNotebookFillsClient();
}

TEST_F(MainWindow, moving_and_resizing_record_only_the_normal_geometry) {
  Start();
  struct Step {
    const char *label;
    std::function<BOOL(HWND)> act;
    LONG x, y, cx, cy;
  } steps[] = {
      {"resized", [](HWND f) { return InputResize(f, 200, 150, 600, 480); }, 200, 150, 600, 480},
      {"moved_only", [](HWND f) { return InputResize(f, 260, 170, 600, 480); }, 260, 170, 600, 480},
      {"maximised", [](HWND f) { return InputMaximize(f); }, 260, 170, 600, 480},
      {"restored", [](HWND f) { return InputRestore(f); }, 260, 170, 600, 480},
      {"minimised", [](HWND f) { return InputMinimize(f); }, 260, 170, 600, 480},
      {"moved_while_minimised", [](HWND f) { return InputResize(f, 30, 40, 600, 480); }, 260, 170, 600, 480},
      {"resized_while_minimised", [](HWND f) { return InputResize(f, 10, 20, 700, 560); }, 260, 170, 600, 480},
      {"restored_again", [](HWND f) { return InputRestore(f); }, 10, 20, 700, 560},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.label);
    ASSERT_TRUE(s.act(frame_));
    ExpectGeometry(s.x, s.y, s.cx, s.cy);
    ExpectNotebookFillsClient();
  }
  ASSERT_TRUE(InputClose(frame_));
  EXPECT_TRUE(Pump());
  EXPECT_EQ(ProfileValue("X"), "10");
  EXPECT_EQ(ProfileValue("Y"), "20");
  EXPECT_EQ(ProfileValue("CX"), "700");
  EXPECT_EQ(ProfileValue("CY"), "560");
}

// from is the page whose button is clicked, and to the page that must be on top afterwards.
struct TurnCase {
  const char *label;
  ULONG from;
  ULONG button;
  ULONG to;
};

class MainWindowTurn : public MainWindow, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(MainWindowTurn, tabs_do_not_save_but_back_and_next_do) {
  const TurnCase &c = GetParam();
  Start();
  // Makes the state differ from the profile file; otherwise a save could leave the file's text the
  // same and go unseen.
  ASSERT_TRUE(InputResize(frame_, 222, 111, 640, 500));
  ASSERT_EQ(ClientState.X, 222);
  const std::string saved = ProfileFile();
  // The tour ends on c.from, so that the button clicked next belongs to the page on top.
  const ULONG tabs[] = {kHostPage, kStatusPage, kUserPage, c.from};
  for (ULONG page : tabs) PickTab(page);
  EXPECT_EQ(ProfileFile(), saved) << "a tab saved the settings";

  ASSERT_TRUE(InputClick(Item(c.from, c.button)));
  EXPECT_EQ(TopPage(), c.to);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), ClientState.hwndNotebook);
  EXPECT_EQ(ProfileValue("X"), "222");
  EXPECT_EQ(ProfileValue("CX"), "640");
  // False means that no quit was posted: turning a page saves but does not end the program.
  EXPECT_FALSE(Pump());
}

INSTANTIATE_TEST_SUITE_P(MainWindow, MainWindowTurn,
                         ::testing::Values(TurnCase{"user_next", kUserPage, kNextButton, kHostPage},
                                           TurnCase{"host_next", kHostPage, kNextButton, kStatusPage},
                                           TurnCase{"host_back", kHostPage, kBackButton, kUserPage},
                                           TurnCase{"status_back", kStatusPage, kBackButton, kHostPage},
                                           TurnCase{"service_back", kServicePage, kBackButton, kStatusPage}),
                         [](const auto &p) { return std::string(p.param.label); });

// The tuple holds the page on top and whether F3 is used instead of the system menu.
class MainWindowClose : public MainWindow, public ::testing::WithParamInterface<std::tuple<ULONG, bool>> {};

TEST_P(MainWindowClose, f3_and_the_system_menu_save_and_end_from_any_page) {
  const auto [page, by_key] = GetParam();
  Start();
  PickTab(page);
  ASSERT_TRUE(InputResize(frame_, 333, 44, 650, 510));
  if (by_key)
    ASSERT_TRUE(InputKey(AF_VIRTUALKEY, VK_F3));
  else
    ASSERT_TRUE(InputClose(frame_));
  EXPECT_TRUE(Pump()) << "the loop was not asked to end";
  EXPECT_EQ(ProfileValue("X"), "333");
  // Closing only asks the loop to end; the frame must still exist at this point.
  EXPECT_TRUE(WinIsWindow(ClientState.hab, frame_)) << "the close destroyed the window";
}

INSTANTIATE_TEST_SUITE_P(MainWindow, MainWindowClose,
                         ::testing::Combine(::testing::Values(kUserPage, kHostPage, kStatusPage, kServicePage),
                                            ::testing::Bool()),
                         [](const auto &p) {
                           return std::to_string(std::get<0>(p.param)) +
                                  (std::get<1>(p.param) ? "_f3" : "_system_menu");
                         });

// A field typed into and not left: every way of closing takes its text as
// leaving the field would, and saves it.
enum class CloseWay { kCloseButton, kF3, kSignal };

struct TypedCloseCase {
  const char *label;
  ULONG page;
  USHORT field;
  const char *key;
  CloseWay way;
};

class MainWindowTypedClose : public MainWindow, public ::testing::WithParamInterface<TypedCloseCase> {};

TEST_P(MainWindowTypedClose, the_focused_fields_text_is_saved) {
  const TypedCloseCase &c = GetParam();
  Start();
  PickTab(c.page);
  ASSERT_TRUE(InputType(Item(c.page, c.field), "typed-not-left"));
  ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), Item(c.page, c.field));
  switch (c.way) {
    // The close button and the tray's Close both close the frame so.
    case CloseWay::kCloseButton: ASSERT_TRUE(InputClose(frame_)); break;
    case CloseWay::kF3: ASSERT_TRUE(InputKey(AF_VIRTUALKEY, VK_F3)); break;
    // As the signal thread does for SIGTERM.
    case CloseWay::kSignal: ASSERT_TRUE(WinPostMsg(frame_, WM_CLOSE, 0, 0)); break;
  }
  EXPECT_TRUE(Pump()) << "the loop was not asked to end";
  EXPECT_EQ(ProfileValue(c.key), "typed-not-left") << ProfileFile();
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, MainWindowTypedClose,
    ::testing::Values(TypedCloseCase{"login_close_button", kUserPage, kLoginField, "Login", CloseWay::kCloseButton},
                      TypedCloseCase{"login_f3", kUserPage, kLoginField, "Login", CloseWay::kF3},
                      TypedCloseCase{"login_signal", kUserPage, kLoginField, "Login", CloseWay::kSignal},
                      TypedCloseCase{"domain_close_button", kUserPage, kDomainField, "Domain", CloseWay::kCloseButton},
                      TypedCloseCase{"domain_f3", kUserPage, kDomainField, "Domain", CloseWay::kF3},
                      TypedCloseCase{"domain_signal", kUserPage, kDomainField, "Domain", CloseWay::kSignal}),
    [](const auto &p) { return std::string(p.param.label); });

// ---- Help ----------------------------------------------------------------

TEST_F(MainWindow, headless_start_has_no_help_and_help_does_nothing) {
  Start();
  EXPECT_EQ(ClientState.HelpAvailable, 0);
  EXPECT_EQ(ClientState.hwndHelp, 0u);
  const HWND focus = WinQueryFocus(HWND_DESKTOP);
  for (ULONG page : {kUserPage, kHostPage, kStatusPage, kServicePage}) {
    PickTab(page);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(Client(), WM_HELP, 0, 0)), 0);
    ASSERT_TRUE(InputClick(Item(page, kHelpButton)));
  }
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), focus);
  EXPECT_FALSE(Pump());
}

TEST_F(MainWindow, help_reaches_the_page_on_top_which_asks_for_its_panel) {
  Start();
  RecordHelp();
  for (ULONG page : {kStatusPage, kUserPage, kHostPage, kServicePage}) {
    SCOPED_TRACE(page);
    PickTab(page);
    help_panels_.clear();
    WinSendMsg(Client(), WM_HELP, 0, 0);
    ASSERT_TRUE(InputClick(Item(page, kHelpButton)));
    EXPECT_EQ(help_panels_, (std::vector<ULONG>{page, page}));
  }
}

// A letter typed while the tabs hold the focus is no mnemonic: "c" does not
// cancel, "u" does not update, "h" does not ask for help. With Alt it is.
TEST_F(MainWindow, plain_letters_on_the_tabs_press_no_button) {
  Start(DefaultProfile("LastUpdate=0\n"));
  RecordHelp();
  std::snprintf(ClientState.CurrentAddress, sizeof ClientState.CurrentAddress, "192.0.2.7");
  help_panels_.clear();
  struct Case {
    ULONG page;
    const char *letters;
  } cases[] = {{kUserPage, "chris"}, {kHostPage, "hnb"}, {kStatusPage, "ubh"}, {kServicePage, "bhz"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.letters);
    PickTab(c.page);
    ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), ClientState.hwndNotebook);
    for (const char *l = c.letters; *l != '\0'; ++l) {
      EXPECT_FALSE(InputKey(AF_CHAR, static_cast<USHORT>(*l)));
      EXPECT_FALSE(InputKey(AF_CHAR | AF_SHIFT, static_cast<USHORT>(*l - 'a' + 'A')));
    }
    EXPECT_EQ(TopPage(), c.page);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), ClientState.hwndNotebook);
    EXPECT_EQ(ItemText(kStatusPage, kStateField), "Wait");
    EXPECT_FALSE(Pump()) << "a letter closed the window";
  }
  EXPECT_TRUE(help_panels_.empty());
  EXPECT_EQ(Logbook(), "");
  PickTab(kHostPage);
  ASSERT_TRUE(InputKey(AF_CHAR | AF_ALT, 'h'));
  EXPECT_EQ(help_panels_, (std::vector<ULONG>{kHostPage}));
  PickTab(kUserPage);
  ASSERT_TRUE(InputKey(AF_CHAR | AF_ALT, 'c'));
  EXPECT_TRUE(Pump()) << "Alt+C cancels";
}

// One F1 press per page, with the focus in an entry field on the User page. The vector is compared
// once at the end, so it also checks the order and that no press was counted twice.
TEST_F(MainWindow, f1_asks_for_the_help_of_the_page_on_top) {
  Start();
  RecordHelp();
  // From the tabs, and from a field of the page.
  PickTab(kHostPage);
  ASSERT_TRUE(InputKey(AF_VIRTUALKEY, VK_F1));
  PickTab(kUserPage);
  ASSERT_TRUE(InputFocus(Item(kUserPage, kLoginField)));
  ASSERT_TRUE(InputKey(AF_VIRTUALKEY, VK_F1));
  PickTab(kStatusPage);
  ASSERT_TRUE(InputKey(AF_VIRTUALKEY, VK_F1));
  EXPECT_EQ(help_panels_, (std::vector<ULONG>{kHostPage, kUserPage, kStatusPage}));
}

// The commands go to the client window, not to a page. Next sent while the Host page is on top
// leads to the Status page, and Back from there returns to the Host page, so the target is chosen
// anew for each command.
TEST_F(MainWindow, commands_go_to_the_page_on_top) {
  Start();
  PickTab(kHostPage);
  // Next as a command from elsewhere (an accelerator, say) turns from the top page.
  WinSendMsg(Client(), WM_COMMAND, MPFROMSHORT(kNextButton), MPFROM2SHORT(CMDSRC_OTHER, 0));
  EXPECT_EQ(TopPage(), kStatusPage);
  WinSendMsg(Client(), WM_COMMAND, MPFROMSHORT(kBackButton), MPFROM2SHORT(CMDSRC_OTHER, 0));
  EXPECT_EQ(TopPage(), kHostPage);
}

}  // namespace
