// SPDX-License-Identifier: GPL-2.0-or-later
// Dialogs from templates and their controls, driven through the input interface.
#include <cstring>

#include "platform/pm/window_query.h"
#include "tests/platform/base/utf8_cut_cases.h"
#include "tests/platform/pm/pm_fixture.h"

namespace {

// Drives the controls of a dialog as a user and as a program would, and checks texts, check
// states, focus and the messages the dialog receives. SetUp loads a fresh dialog for each test and
// then empties the shared log, so entries come from the test's own steps. Control and Command
// build the records that log entries are compared with. Tests with several cases clear the log
// again after moving the focus, because focus changes send notifications of their own.
class ControlsTest : public PmTest {
 protected:
  void SetUp() override {
    PmTest::SetUp();
    dlg_ = LoadAllControls();
    Log().clear();
  }
  // Always names dlg_ as the receiver, so it fits only controls of the fixture's dialog; a test
  // that loads another dialog has to build its records by hand. Via is part of the record, so an
  // expected WM_CONTROL must have been sent.
  Recorded Control(USHORT id, USHORT code) {
    return {dlg_, WM_CONTROL, Via::kSent, MPFROM2SHORT(id, code), MPFROMHWND(Item(dlg_, id))};
  }
  // The TRUE in mp2 marks a press by pointer. A press from the keyboard carries FALSE there and
  // does not equal this record.
  Recorded Command(USHORT id, ULONG msg = WM_COMMAND) {
    return {dlg_, msg, Via::kSent, id, MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE)};
  }
  // Holds at most 511 bytes and the terminating null, so a longer text comes back cut. Tests of
  // long texts query with a buffer of their own.
  std::string Text(USHORT id) {
    char buffer[512];
    WinQueryDlgItemText(dlg_, id, sizeof buffer, buffer);
    return buffer;
  }
  HWND dlg_ = 0;
};

// Sets the texts before handing WM_INITDLG on to the recording procedure. A notification raised by
// a text is therefore logged ahead of the WM_INITDLG that caused it, which is the order the test
// expects.
MRESULT InitProbeProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    // The controls exist when WM_INITDLG arrives.
    WinSetDlgItemText(hwnd, kName, "set at init");
    WinSetDlgItemText(hwnd, kList, "lan9");
  }
  return RecordingDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(ControlsTest, init_dlg_is_handled_before_load_dlg_returns) {
  Log().clear();
  // Only the address counts: it must arrive unchanged as mp2 of WM_INITDLG. The value 5 is never
  // read.
  int params = 5;
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, InitProbeProc, 0, kAllControlsDialog, &params);
  ASSERT_NE(dlg, 0u);
  char buffer[64];
  WinQueryDlgItemText(dlg, kName, sizeof buffer, buffer);
  EXPECT_STREQ(buffer, "set at init");
  // Setting texts at initialisation: EN_CHANGE from the entry field only; the
  // list's text set by the program is no pick (no CBN_EFCHANGE).
  const std::vector<Recorded> expected = {
      {dlg, WM_CONTROL, Via::kSent, MPFROM2SHORT(kName, EN_CHANGE), MPFROMHWND(WinWindowFromID(dlg, kName))},
      {dlg, WM_INITDLG, Via::kSent, 0, MPFROMP(&params)},
  };
  // Compares the whole log, so an extra message, such as one from the list, fails the test just as
  // a missing or misplaced one does.
  EXPECT_EQ(Log(), expected);
}

TEST_F(ControlsTest, missing_and_damaged_templates_fail_with_a_reason) {
  struct Case {
    ULONG id;
    USHORT error;
    const char *text;
  } cases[] = {
      {999, PMERR_RESOURCE_NOT_FOUND, "Dialog template 999 was not found"},
      {kDamagedDialog, PMERR_INVALID_TEMPLATE, "unknown window class \"#99\""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, RecordingDlgProc, 0, c.id, nullptr), 0u);
    // The block belongs to the test until WinFreeErrorInfo, so the message has to be looked at
    // before that call at the end of the loop.
    ERRINFO *info = WinGetErrorInfo(hab_);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(ERRORIDERROR(info->idError), c.error);
    auto *block = reinterpret_cast<const char *>(info);
    USHORT offset;
    // Two steps lead to the text: offaoffszMsg is the offset of an array of offsets, and the first
    // entry of that array is the offset of the message. Both count from the start of the block.
    // memcpy reads the entry without relying on its alignment.
    std::memcpy(&offset, block + info->offaoffszMsg, sizeof offset);
    EXPECT_NE(std::strstr(block + offset, c.text), nullptr) << block + offset;
    EXPECT_TRUE(WinFreeErrorInfo(info));
  }
  EXPECT_TRUE(Log().empty()) << "no procedure ran for a failed dialog";
}

TEST_F(ControlsTest, clicking_a_button_takes_the_focus_first) {
  // Typing moves the focus to the field first, hence EN_SETFOCUS before EN_CHANGE. The five
  // letters arrive as one change, not five.
  ASSERT_TRUE(InputType(Item(dlg_, kName), "alice"));
  ASSERT_TRUE(InputClick(Item(dlg_, kNext)));
  const std::vector<Recorded> expected = {
      Control(kName, EN_SETFOCUS),
      Control(kName, EN_CHANGE),
      Control(kName, EN_KILLFOCUS),
      Command(kNext),
  };
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Item(dlg_, kNext));
  EXPECT_EQ(Text(kName), "alice");
}

TEST_F(ControlsTest, no_pointer_focus_buttons_and_keys_leave_the_focus) {
  ASSERT_TRUE(InputType(Item(dlg_, kName), "bob"));
  // Drops the focus and change entries of the typing. What remains must be the two button messages
  // alone, so an EN_KILLFOCUS from the field would show up as a difference.
  Log().clear();
  ASSERT_TRUE(InputClick(Item(dlg_, kHelp)));  // BS_HELP: WM_HELP, not WM_COMMAND
  ASSERT_TRUE(InputClick(Item(dlg_, kQuiet)));
  const std::vector<Recorded> expected = {Command(kHelp, WM_HELP), Command(kQuiet)};
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Item(dlg_, kName));
}

TEST_F(ControlsTest, auto_radio_buttons_keep_one_checked_per_group) {
  HWND alpha = Item(dlg_, kAlpha), beta = Item(dlg_, kBeta), gamma = Item(dlg_, kGamma);
  WinSendMsg(gamma, BM_SETCHECK, 1, 0);  // its own group: untouched by the others
  struct Step {
    HWND click;  // 0: BM_SETCHECK 1 on set instead
    HWND set;
    ULONG alpha, beta, gamma;
  } steps[] = {
      {alpha, 0, 1, 0, 1},
      {beta, 0, 0, 1, 1},
      {beta, 0, 0, 1, 1},   // clicking the checked one keeps it checked
      {0, alpha, 1, 0, 1},  // the program's BM_SETCHECK 1 clears the group too
  };
  // The steps build on each other: each row gives the state after its own action on top of the
  // earlier ones. Gamma stays 1 throughout, since it was checked before the loop and no step
  // touches its group.
  for (const Step &s : steps) {
    if (s.click != 0) {
      ASSERT_TRUE(InputClick(s.click));
    } else {
      WinSendMsg(s.set, BM_SETCHECK, 1, 0);
    }
    EXPECT_EQ(WinSendMsg(alpha, BM_QUERYCHECK, 0, 0), MRESULT(s.alpha));
    EXPECT_EQ(WinSendMsg(beta, BM_QUERYCHECK, 0, 0), MRESULT(s.beta));
    EXPECT_EQ(WinSendMsg(gamma, BM_QUERYCHECK, 0, 0), MRESULT(s.gamma));
  }
  // Every click notifies, also of the button already checked.
  int clicked = 0;
  // Adds one for each BN_CLICKED. Three rows click and one uses BM_SETCHECK, so a total of 3 also
  // shows that checking by message, here and for gamma before the loop, sends no BN_CLICKED.
  for (const Recorded &r : Log()) clicked += r.msg == WM_CONTROL && SHORT2FROMMP(r.mp1) == BN_CLICKED;
  EXPECT_EQ(clicked, 3);
}

TEST_F(ControlsTest, auto_check_box_toggles) {
  HWND box = Item(dlg_, kRepeat);
  ASSERT_TRUE(InputClick(box));
  EXPECT_EQ(WinSendMsg(box, BM_QUERYCHECK, 0, 0), 1);
  ASSERT_TRUE(InputClick(box));
  EXPECT_EQ(WinSendMsg(box, BM_QUERYCHECK, 0, 0), 0);
  EXPECT_EQ(Log().back(), Control(kRepeat, BN_CLICKED));
}

TEST_F(ControlsTest, mnemonics_take_alt_and_plain_letters_press_nothing) {
  struct Case {
    const char *name;
    USHORT focus;  // the control holding the focus
    USHORT fs;
    USHORT key;
    bool taken;
    USHORT checked;  // the radio button checked afterwards, 0 for none
    USHORT focus_after;
  } cases[] = {
      {"a plain letter on a button", kRepeat, AF_CHAR, 'b', false, 0, kRepeat},
      {"a plain capital on a button", kRepeat, AF_CHAR | AF_SHIFT, 'B', false, 0, kRepeat},
      {"a plain letter in a field", kName, AF_CHAR, 'a', false, 0, kName},
      {"Alt and the letter on a button", kRepeat, AF_CHAR | AF_ALT, 'b', true, kBeta, kBeta},
      {"Alt and the capital in a field", kName, AF_CHAR | AF_ALT, 'A', true, kAlpha, kAlpha},
      {"Ctrl and Alt are no mnemonic", kRepeat, AF_CHAR | AF_ALT | AF_CONTROL, 'b', false, 0, kRepeat},
      {"a label's mnemonic moves to its field", kRepeat, AF_CHAR | AF_ALT, 'n', true, 0, kName},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Unchecks both buttons so that no case inherits the choice of an earlier one; the Alt and 'b'
    // case, for example, leaves beta checked.
    for (USHORT id : {kAlpha, kBeta}) WinSendMsg(Item(dlg_, id), BM_SETCHECK, 0, 0);
    ASSERT_TRUE(InputFocus(Item(dlg_, c.focus)));
    // Has to come after InputFocus, whose notifications would otherwise break the check for an
    // empty log.
    Log().clear();
    EXPECT_EQ(InputKey(c.fs, c.key), c.taken ? TRUE : FALSE);
    for (USHORT id : {kAlpha, kBeta}) {
      // With checked 0 neither id matches, so both buttons must be unchecked. With kBeta, beta
      // must give 1 and alpha 0.
      EXPECT_EQ(WinSendMsg(Item(dlg_, id), BM_QUERYCHECK, 0, 0), MRESULT(id == c.checked)) << id;
    }
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Item(dlg_, c.focus_after));
    if (!c.taken) {
      EXPECT_TRUE(Log().empty()) << "no procedure hears of a key nothing took";
    }
  }
}

TEST_F(ControlsTest, return_presses_only_a_push_button_with_the_focus) {
  struct Case {
    const char *name;
    USHORT focus;
    USHORT fs;
    USHORT key;
    bool pressed;
  } cases[] = {
      {"Return on a push button", kNext, AF_VIRTUALKEY, VK_NEWLINE, true},
      {"Enter on a push button", kNext, AF_VIRTUALKEY, VK_ENTER, true},
      {"Shift and Return on a push button", kNext, AF_VIRTUALKEY | AF_SHIFT, VK_NEWLINE, false},
      {"Return on a check box", kRepeat, AF_VIRTUALKEY, VK_NEWLINE, false},
      {"Return in a field", kName, AF_VIRTUALKEY, VK_NEWLINE, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(InputFocus(Item(dlg_, c.focus)));
    Log().clear();
    EXPECT_EQ(InputKey(c.fs, c.key), c.pressed ? TRUE : FALSE);
    if (c.pressed) {
      // Pressed from the keyboard, not the pointer.
      const Recorded pressed{dlg_, WM_COMMAND, Via::kSent, c.focus, MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE)};
      EXPECT_EQ(Log(), std::vector<Recorded>{pressed});
    } else {
      EXPECT_TRUE(Log().empty());
    }
  }
  EXPECT_EQ(WinSendMsg(Item(dlg_, kRepeat), BM_QUERYCHECK, 0, 0), 0) << "the check box did not toggle";
}

TEST_F(ControlsTest, text_limits_and_queries_cut_where_the_utf8_cut_does) {
  HWND name = Item(dlg_, kName);
  for (const utf8_cut_cases::CutCase &c : utf8_cut_cases::Cases()) {
    SCOPED_TRACE(c.label);
    const std::string kept = c.text.substr(0, c.kept);
    // A query into a buffer of max_bytes + 1 bytes.
    ASSERT_TRUE(WinSendMsg(name, EM_SETTEXTLIMIT, MPFROMSHORT(200), 0));
    ASSERT_TRUE(WinSetWindowText(name, c.text.c_str()));
    // Room for max_bytes and the null, then 16 guard bytes of 0x7f. Index max_bytes + 1 is the
    // first byte the query may not touch.
    std::string buffer(c.max_bytes + 1 + 16, '\x7f');
    EXPECT_EQ(WinQueryWindowText(name, static_cast<LONG>(c.max_bytes + 1), buffer.data()), static_cast<LONG>(c.kept));
    EXPECT_EQ(std::string(buffer.data()), kept);
    EXPECT_EQ(buffer[c.max_bytes + 1], '\x7f') << "nothing written past the buffer";
    // A text limit of max_bytes.
    if (c.max_bytes == 0) continue;
    ASSERT_TRUE(WinSendMsg(name, EM_SETTEXTLIMIT, MPFROMSHORT(c.max_bytes), 0));
    // Setting a text that is too long still succeeds: the call returns TRUE and the field keeps
    // the part that fits.
    ASSERT_TRUE(WinSetWindowText(name, c.text.c_str()));
    EXPECT_EQ(Text(kName), kept);
  }
}

// A control's creation text follows the control's limit whichever way the
// control is made: WinCreateWindow and a dialog template give the same text.
TEST_F(ControlsTest, creation_texts_follow_the_limit_from_call_and_template) {
  const std::string whole = kLongText;
  const std::string cut = whole.substr(0, kDefaultTextLimit - 1);  // "ü" does not fit
  struct Case {
    const char *label;
    PCSZ cls;
    ULONG style;
    USHORT template_id;
    std::string expected;
  } cases[] = {
      {"entry field", WC_ENTRYFIELD, 0, kLongField, cut},
      {"spin button", WC_SPINBUTTON, SPBS_MASTER, kLongSpin, cut},
      {"multi-line field", WC_MLE, 0, kLongLog, whole},  // no text limit: the whole text
  };
  HWND from_template = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, RecordingDlgProc, 0, kLongTextsDialog, nullptr);
  ASSERT_NE(from_template, 0u);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    HWND created = WinCreateWindow(dlg_, c.cls, kLongText, c.style | WS_VISIBLE, 0, 0, 60, 8, dlg_, HWND_TOP, 99,
                                   nullptr, nullptr);
    ASSERT_NE(created, 0u);
    for (HWND control : {created, Item(from_template, c.template_id)}) {
      // Larger than the whole text by 16 bytes, so the query cannot cut anything and a shortened
      // result comes from the control's own limit.
      std::string text(whole.size() + 16, '\0');
      LONG length = WinQueryWindowText(control, static_cast<LONG>(text.size()), text.data());
      text.resize(static_cast<size_t>(length));
      EXPECT_EQ(WinQueryWindowTextLength(control), static_cast<LONG>(c.expected.size()))
          << (control == created ? "WinCreateWindow" : "template");
      EXPECT_EQ(text, c.expected) << (control == created ? "WinCreateWindow" : "template");
    }
    // Frees id 99 under dlg_ before the next case creates its control with the same id.
    ASSERT_TRUE(WinDestroyWindow(created));
  }
}

TEST_F(ControlsTest, typed_text_beyond_the_limit_is_cut_on_a_character) {
  HWND name = Item(dlg_, kName);
  ASSERT_TRUE(WinSendMsg(name, EM_SETTEXTLIMIT, MPFROMSHORT(5), 0));
  struct Step {
    const char *typed;
    const char *kept;
    bool changed;  // EN_CHANGE sent
  } steps[] = {
      {"abc", "abc", true},
      {"abcdefgh", "abcde", true},
      {"abcdeXYZ", "abcde", false},    // cut to the same text: no change
      {"abcd\xC3\xA4", "abcd", true},  // "ä" would need bytes 5 and 6
      {"\xC3\xA4\xC3\xA4\xC3\xA4", "\xC3\xA4\xC3\xA4", true},
  };
  // Each InputType replaces the field's contents: "abcdefgh" after "abc" gives "abcde", not
  // "abcab". The steps depend on their order, as the third one sends no change only because the
  // second already left "abcde". In the last step three characters of two bytes make 6 bytes, so
  // two of them, 4 bytes, fit into 5.
  for (const Step &s : steps) {
    SCOPED_TRACE(s.typed);
    Log().clear();
    ASSERT_TRUE(InputType(name, s.typed));
    EXPECT_EQ(Text(kName), s.kept);
    bool changed = false;
    for (const Recorded &r : Log()) changed = changed || r == Control(kName, EN_CHANGE);
    EXPECT_EQ(changed, s.changed);
  }
}

TEST_F(ControlsTest, tab_follows_the_template_order_of_tab_stops) {
  // Of each radio group the checked button is a stop; with none checked, its
  // first button.
  struct Case {
    USHORT checked;  // 0: no radio button checked
    std::vector<USHORT> order;
  } cases[] = {
      {0, {kSecret, kAlpha, kGamma, kRepeat, kList, kSpin, kNext, kName}},
      {kBeta, {kSecret, kBeta, kGamma, kRepeat, kList, kSpin, kNext, kName}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.checked);
    if (c.checked != 0) WinSendMsg(Item(dlg_, c.checked), BM_SETCHECK, 1, 0);
    // Starting on kName makes it the last stop of each list, so the loop walks the full circle.
    // Shift and Tab from there must then step back to kNext.
    ASSERT_TRUE(InputFocus(Item(dlg_, kName)));
    for (USHORT id : c.order) {
      ASSERT_TRUE(InputKey(AF_VIRTUALKEY, VK_TAB));
      EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Item(dlg_, id)) << id;
    }
    ASSERT_TRUE(InputKey(AF_VIRTUALKEY | AF_SHIFT, VK_TAB));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Item(dlg_, kNext));
  }
}

// A field made after the dialog stands in the Tab order behind the sibling
// it was created behind; HWND_TOP and HWND_BOTTOM, or a window of another
// parent, put it last.
TEST_F(ControlsTest, a_field_created_behind_a_sibling_follows_it_in_the_tab_order) {
  constexpr USHORT kLater = 90, kLast = 91, kStranger = 92;
  // A second dialog with the same ids. Its kName is a real window but no sibling of the new field,
  // which is what the kStranger case needs.
  const HWND other = LoadAllControls();
  const struct {
    USHORT id;
    HWND behind;
  } made[] = {
      {kLater, Item(dlg_, kSecret)},
      {kLast, HWND_TOP},
      {kStranger, Item(other, kName)},
  };
  for (const auto &m : made) {
    ASSERT_NE(WinCreateWindow(dlg_, WC_ENTRYFIELD, "", WS_TABSTOP | WS_VISIBLE, 0, 0, 10, 10, dlg_, m.behind, m.id,
                              nullptr, nullptr),
              0u)
        << m.id;
  }
  // kLater comes directly behind kSecret, the sibling it names. kLast and kStranger follow kNext
  // in the order they were made, and kName closes the circle from where the walk began.
  const std::vector<USHORT> order = {kSecret, kLater, kAlpha, kGamma,    kRepeat, kList,
                                     kSpin,   kNext,  kLast,  kStranger, kName};
  ASSERT_TRUE(InputFocus(Item(dlg_, kName)));
  for (USHORT id : order) {
    ASSERT_TRUE(InputKey(AF_VIRTUALKEY, VK_TAB));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Item(dlg_, id)) << id;
  }
}

// Dialog units become the dialog's pixels as its template's do, and back.
TEST_F(ControlsTest, dialog_points_map_to_pixels_and_back) {
  const HWND name = Item(dlg_, kName);
  SWP swp{};
  ASSERT_TRUE(WinQueryWindowPos(name, &swp));
  // The field of the template: 55, 100, 100 wide, 8 high.
  POINTL points[] = {{55, 100}, {100, 8}};
  // Converts in place. The first point is the field's position and the second its size; both match
  // the window because the mapping only scales and adds no origin. The call back below starts from
  // these pixel values and must give the template's numbers exactly.
  ASSERT_TRUE(WinMapDlgPoints(dlg_, points, 2, TRUE));
  EXPECT_EQ(points[0].x, swp.x);
  EXPECT_EQ(points[0].y, swp.y);
  EXPECT_EQ(points[1].x, swp.cx);
  EXPECT_EQ(points[1].y, swp.cy);
  ASSERT_TRUE(WinMapDlgPoints(dlg_, points, 2, FALSE));
  EXPECT_EQ(points[0].x, 55);
  EXPECT_EQ(points[0].y, 100);
  EXPECT_EQ(points[1].x, 100);
  EXPECT_EQ(points[1].y, 8);
  EXPECT_FALSE(WinMapDlgPoints(name, points, 2, TRUE)) << "a field is no dialog";
}

TEST_F(ControlsTest, arrow_keys_move_and_select_within_a_radio_group) {
  struct Step {
    USHORT key;
    USHORT focus;  // and checked
  } steps[] = {
      {VK_DOWN, kBeta}, {VK_DOWN, kAlpha}, {VK_UP, kBeta}, {VK_RIGHT, kAlpha}, {VK_LEFT, kBeta},
  };
  ASSERT_TRUE(InputFocus(Item(dlg_, kAlpha)));
  // The group holds alpha and beta and wraps at both ends: Down from beta returns to alpha, and Up
  // from alpha goes to beta. Right acts like Down and Left like Up.
  for (const Step &s : steps) {
    SCOPED_TRACE(s.key);
    Log().clear();
    ASSERT_TRUE(InputKey(AF_VIRTUALKEY, s.key));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Item(dlg_, s.focus));
    EXPECT_EQ(WinSendMsg(Item(dlg_, s.focus), BM_QUERYCHECK, 0, 0), 1);
    EXPECT_EQ(Log().back(), Control(s.focus, BN_CLICKED)) << "the page hears of the choice";
  }
  EXPECT_EQ(WinSendMsg(Item(dlg_, kGamma), BM_QUERYCHECK, 0, 0), 0) << "another group";
  // A group of one, and a control that is no radio button, take no arrows.
  ASSERT_TRUE(InputFocus(Item(dlg_, kGamma)));
  // With a single button in the group the key still counts as taken, though the focus stays. On
  // the check box below, the same key is not taken at all.
  EXPECT_TRUE(InputKey(AF_VIRTUALKEY, VK_DOWN));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Item(dlg_, kGamma));
  ASSERT_TRUE(InputFocus(Item(dlg_, kRepeat)));
  EXPECT_FALSE(InputKey(AF_VIRTUALKEY, VK_DOWN));
}

TEST_F(ControlsTest, fields_that_take_no_focus_refuse_it) {
  EXPECT_FALSE(InputFocus(Item(dlg_, kShown)));  // ES_READONLY
  EXPECT_FALSE(InputType(Item(dlg_, kShown), "x"));
  WinEnableWindow(Item(dlg_, kName), FALSE);
  EXPECT_FALSE(InputType(Item(dlg_, kName), "x"));
  EXPECT_FALSE(InputClick(Item(dlg_, kName)));  // not a button
  // Disables the dialog only; kNext itself stays enabled, and the click must be refused because of
  // its parent.
  WinEnableWindow(dlg_, FALSE);
  EXPECT_FALSE(InputClick(Item(dlg_, kNext))) << "inside a disabled dialog";
  EXPECT_TRUE(Log().empty() || Log().back().msg != WM_COMMAND);
}

// WinSetWindowBits makes a read-only field a Tab stop: it then takes the
// focus, and still takes no typing.
TEST_F(ControlsTest, a_read_only_field_made_a_tab_stop_takes_the_focus_only) {
  const HWND shown = Item(dlg_, kShown);
  EXPECT_FALSE(WinSetWindowBits(shown, 0, WS_TABSTOP, WS_TABSTOP)) << "only the style is kept";
  // The third argument holds the new bits and the fourth the mask of bits to change. Passing 0
  // with the same mask, as done further down, clears the tab stop again.
  ASSERT_TRUE(WinSetWindowBits(shown, QWL_STYLE, WS_TABSTOP, WS_TABSTOP));
  EXPECT_TRUE(InputFocus(shown));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), shown);
  EXPECT_FALSE(InputType(shown, "x"));
  ASSERT_TRUE(WinSetWindowBits(shown, QWL_STYLE, 0, WS_TABSTOP));
  // Moves the focus away first, so that the last check asks the field to take the focus anew
  // rather than finding it already there.
  ASSERT_TRUE(InputFocus(Item(dlg_, kName)));
  EXPECT_FALSE(InputFocus(shown));
}

TEST_F(ControlsTest, unreadable_fields_show_only_bullets) {
  ASSERT_TRUE(InputType(Item(dlg_, kSecret), "pa\xC3\x9F"));
  // One bullet for each character, not each byte: the typed text has 4 bytes but 3 characters,
  // hence three bullets of 3 bytes each.
  EXPECT_EQ(QueryDisplayText(Item(dlg_, kSecret)), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
  EXPECT_EQ(Text(kSecret), "pa\xC3\x9F") << "the program still reads the text";
}

TEST_F(ControlsTest, entry_texts_stay_within_the_limit_and_whole_characters) {
  std::string name(159, 'n');
  WinSetDlgItemText(dlg_, kName, name.c_str());
  EXPECT_EQ(Text(kName), name) << "the default limit holds the longest name";
  // One byte over the limit: kDefaultTextLimit - 1 letters and a character of two bytes. Cutting
  // at the limit would split that character, so it goes as a whole.
  std::string too_long = std::string(kDefaultTextLimit - 1, 'x') + "\xC3\xBC";
  WinSetDlgItemText(dlg_, kName, too_long.c_str());
  EXPECT_EQ(Text(kName), std::string(kDefaultTextLimit - 1, 'x'));
  char small[4];
  WinSetDlgItemText(dlg_, kName, "\xC3\xBC\xC3\xBC");
  // Four bytes leave room for three and the null. The first character takes two and the second
  // would need bytes 3 and 4, so 2 bytes are returned.
  EXPECT_EQ(WinQueryDlgItemText(dlg_, kName, sizeof small, small), 2u);
  EXPECT_STREQ(small, "\xC3\xBC");
}

TEST_F(ControlsTest, list_picks_notify_and_program_texts_do_not) {
  HWND list = Item(dlg_, kList);
  // The return value is the index of the new item, so 0 also shows that the list started empty.
  EXPECT_EQ(WinSendMsg(list, LM_INSERTITEM, LIT_END, MPFROMP("lan0")), 0);
  EXPECT_EQ(WinSendMsg(list, LM_INSERTITEM, LIT_END, MPFROMP("lo")), 1);
  WinSetWindowText(list, "eth7");
  EXPECT_EQ(Text(kList), "eth7") << "a text that is no item is still shown";
  EXPECT_TRUE(Log().empty());
  ASSERT_TRUE(InputPickItem(list, 1));
  EXPECT_EQ(Text(kList), "lo");
  EXPECT_EQ(Log().back(), Control(kList, CBN_EFCHANGE));
  // Only the indices 0 and 1 exist.
  EXPECT_FALSE(InputPickItem(list, 2));
}

TEST_F(ControlsTest, spin_button_typed_text_picks_or_reverts) {
  HWND spin = Item(dlg_, kSpin);
  const char *texts[] = {"5", "10", "20", "30", "60"};
  WinSendMsg(spin, SPBM_SETARRAY, MPFROMP(texts), 5);
  WinSendMsg(spin, SPBM_SETCURRENTVALUE, 3, 0);
  // Returns the index into the array, not the number shown: index 3 stands for "30". The start
  // value -1 is no valid index, so a query that writes nothing is noticed.
  auto query = [&] {
    LONG value = -1;
    WinSendMsg(spin, SPBM_QUERYVALUE, MPFROMP(&value), MPFROM2SHORT(0, SPBQ_ALWAYSUPDATE));
    return value;
  };
  EXPECT_EQ(query(), 3);
  struct Case {
    const char *typed;
    LONG index;
    const char *shown;
  } cases[] = {{"10", 1, "10"}, {"15", 1, "10"}, {"", 1, "10"}, {"60", 4, "60"}};
  // Each case starts from the value the one before it left. "15" and the empty text are no items,
  // so the index stays 1 and the text goes back to "10"; "60" then picks index 4.
  for (const Case &c : cases) {
    ASSERT_TRUE(InputType(spin, c.typed));
    ASSERT_TRUE(InputFocus(Item(dlg_, kName)));  // leaving checks the typed text
    // Keeps the subtraction below from wrapping around. SPBN_KILLFOCUS is the last entry but one
    // because the field that gains the focus reports after it.
    ASSERT_GE(Log().size(), 2u);
    EXPECT_EQ(Log()[Log().size() - 2], Control(kSpin, SPBN_KILLFOCUS)) << c.typed;
    EXPECT_EQ(query(), c.index) << c.typed;
    EXPECT_EQ(Text(kSpin), c.shown) << c.typed;
  }
  ASSERT_TRUE(InputSpin(spin, 1));  // wraps from the last item to the first
  EXPECT_EQ(query(), 0);
  // Goes back two from index 0 and wraps across the start of the five items: 0, 4, 3.
  ASSERT_TRUE(InputSpin(spin, -2));
  EXPECT_EQ(query(), 3);
}

TEST_F(ControlsTest, logbook_inserts_at_the_insertion_point) {
  HWND log = Item(dlg_, kLog);
  // The insertion point moves behind each inserted text, so after the selection is set to the
  // start the line lands directly behind its stamp. Without MLM_SETSEL the entry would go wherever
  // the last insert ended.
  auto insert_at_top = [&](const char *stamp, const char *line) {
    WinSendMsg(log, MLM_SETSEL, 0, 0);
    WinSendMsg(log, MLM_INSERT, MPFROMP(stamp), 0);
    WinSendMsg(log, MLM_INSERT, MPFROMP(line), 0);
  };
  insert_at_top("10:00:00 ", "first\r\n");
  insert_at_top("10:01:00 ", "second\r\n");
  WinSendMsg(log, MLM_INSERT, MPFROMP("no stamp\r\n"), 0);  // stays behind the last insert
  char text[256];
  WinQueryWindowText(log, sizeof text, text);
  EXPECT_STREQ(text, "10:01:00 second\r\nno stamp\r\n10:00:00 first\r\n");
  ASSERT_TRUE(InputMoveCursor(log, static_cast<ULONG>(std::strlen(text))));  // the user moves it
  WinSendMsg(log, MLM_INSERT, MPFROMP("end\r\n"), 0);
  WinQueryWindowText(log, sizeof text, text);
  EXPECT_STREQ(text, "10:01:00 second\r\nno stamp\r\n10:00:00 first\r\nend\r\n");
  // Four lines, each ended by a line break; the empty rest behind the last break is not counted.
  EXPECT_EQ(WinSendMsg(log, MLM_QUERYLINECOUNT, 0, 0), 4);
}

TEST_F(ControlsTest, logbook_keeps_the_newest_lines) {
  HWND log = Item(dlg_, kLog);
  std::string many;
  // Fills the logbook exactly to its limit, so the next line is the first to push one out. The
  // names "old 9998" and "old 9999" below fit a kMleLineLimit of 10000 and must change with it.
  for (ULONG i = 0; i < kMleLineLimit; ++i) many += "old " + std::to_string(i) + "\r\n";
  WinSendMsg(log, MLM_INSERT, MPFROMP(many.c_str()), 0);
  EXPECT_EQ(WinSendMsg(log, MLM_QUERYLINECOUNT, 0, 0), MRESULT(kMleLineLimit));
  WinSendMsg(log, MLM_SETSEL, 0, 0);
  WinSendMsg(log, MLM_INSERT, MPFROMP("newest\r\n"), 0);
  EXPECT_EQ(WinSendMsg(log, MLM_QUERYLINECOUNT, 0, 0), MRESULT(kMleLineLimit));
  MleInfo info;
  ASSERT_TRUE(QueryMle(log, &info));
  // Searching backwards from position 0 can match only there, so this checks that the text begins
  // with the new line. Lines are dropped from the end, where the oldest stand when new ones are
  // inserted at the top.
  EXPECT_EQ(info.text.rfind("newest\r\nold 0\r\n", 0), 0u);
  EXPECT_NE(info.text.find("old 9998\r\n"), std::string::npos);
  EXPECT_EQ(info.text.find("old 9999\r\n"), std::string::npos) << "the oldest line went";
  // Just behind "newest" and its line break, 6 + 2 characters: dropping a line at the end leaves
  // the insertion point in place.
  EXPECT_EQ(info.cursor, 8u);
}

}  // namespace
