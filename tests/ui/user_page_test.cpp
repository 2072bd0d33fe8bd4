// SPDX-License-Identifier: GPL-2.0-or-later
// The User page: fields taken over on focus loss, the mode buttons, and the
// buttons that turn the page, close the program or ask for help.
#include <gtest/gtest.h>

#include <string>

#include "platform/pm/input.h"
#include "platform/pm/pm_win.h"
#include "state/client_state.h"
#include "tests/ui/ui_fixture.h"

namespace {

using TextField = char (ClientStateRecord::*)[kTextSize];

// One edit of one field. The number fields are SettingsChanged before and after the focus loss,
// and member picks the state text that the field feeds, so a single test body can serve host,
// domain, group, login and password.
struct TakeOverCase {
  const char *label;
  bool group_mode;
  ULONG field;
  const char *typed;
  int changed_before;
  int changed_after;
  // Whether the Status page is rewritten. The rows show that this does not simply follow a changed
  // text: a name field refreshes whenever SettingsChanged is set afterwards, while a login or
  // password edit leaves the page alone.
  bool status_refreshed;
  TextField member;
  const char *expected;
};

class UserPageTakeOver : public UiTest, public ::testing::WithParamInterface<TakeOverCase> {};

// Checks the state twice, once while the typed text is only in the field and once after the focus
// has gone. Without the first check, a page that took over each keystroke would pass too.
TEST_P(UserPageTakeOver, typed_text_reaches_the_state_only_on_focus_loss) {
  const TakeOverCase &c = GetParam();
  Start(c.group_mode ? DefaultProfile("Group=fleet\n") : DefaultProfile());
  // A copy, not a pointer: the state's buffer may be overwritten later, and a pointer into it
  // would then compare equal to itself.
  const std::string before = ClientState.*c.member;
  ClientState.SettingsChanged = c.changed_before;
  // Has to come after Start, which fills the pages, and before the typing, so that a refresh at
  // any later point removes the marks.
  MarkStatusPage();

  ASSERT_TRUE(InputType(Item(kUserPage, c.field), c.typed));
  EXPECT_EQ(std::string(ClientState.*c.member), before) << "taken over before the focus left";
  EXPECT_EQ(ClientState.SettingsChanged, c.changed_before);

  // Focus goes to the notebook instead of another control of the page, so the takeover is caused
  // by the loss alone and not by a button or a second field.
  ASSERT_TRUE(InputFocus(ClientState.hwndNotebook));
  EXPECT_STREQ(ClientState.*c.member, c.expected);
  EXPECT_EQ(ClientState.SettingsChanged, c.changed_after);
  EXPECT_EQ(StatusRefreshed(), c.status_refreshed);
  // In group mode the Status page shows the group, so the host name is compared only in host mode.
  // The dot is there even with an empty domain: the row domain_emptied expects "home." on the
  // page.
  if (c.status_refreshed && !c.group_mode) {
    EXPECT_EQ(ItemText(kStatusPage, kNameField), std::string(ClientState.Hostname) + "." + ClientState.Domain);
  }
}

// The comparison is exact: "home" to "Home" and "alice" to "Alice" count as changes. Retyping
// "home" with the flag at 0 leaves it at 0 and refreshes nothing, but with the flag already at 1
// the same text does refresh. The labels become parts of the test names, so they must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    UserPage, UserPageTakeOver,
    ::testing::Values(
        TakeOverCase{"hostname_changed", false, kHostnameField, "office", 0, 1, true, &ClientStateRecord::Hostname,
                     "office"},
        TakeOverCase{"hostname_unchanged", false, kHostnameField, "home", 0, 0, false, &ClientStateRecord::Hostname,
                     "home"},
        TakeOverCase{"hostname_case_only", false, kHostnameField, "Home", 0, 1, true, &ClientStateRecord::Hostname,
                     "Home"},
        TakeOverCase{"unchanged_after_an_earlier_edit_refreshes", false, kHostnameField, "home", 1, 1, true,
                     &ClientStateRecord::Hostname, "home"},
        TakeOverCase{"domain_changed", false, kDomainField, "example.net", 0, 1, true, &ClientStateRecord::Domain,
                     "example.net"},
        TakeOverCase{"domain_emptied", false, kDomainField, "", 0, 1, true, &ClientStateRecord::Domain, ""},
        TakeOverCase{"group_changed", true, kGroupField, "fleet2", 0, 1, true, &ClientStateRecord::Group, "fleet2"},
        TakeOverCase{"login_changed_no_refresh", false, kLoginField, "bob", 0, 1, false, &ClientStateRecord::Login,
                     "bob"},
        TakeOverCase{"login_unchanged", false, kLoginField, "alice", 0, 0, false, &ClientStateRecord::Login, "alice"},
        TakeOverCase{"login_case_only", false, kLoginField, "Alice", 0, 1, false, &ClientStateRecord::Login, "Alice"},
        TakeOverCase{"password_changed_no_refresh", false, kPasswordField, "n3w", 0, 1, false,
                     &ClientStateRecord::Password, "n3w"},
        TakeOverCase{"password_edit_with_an_earlier_change_no_refresh", false, kPasswordField, "n3w", 1, 1, false,
                     &ClientStateRecord::Password, "n3w"}),
    [](const auto &p) { return std::string(p.param.label); });

class UserPage : public UiTest {};

// Guards the rule that the name fields are read together: losing the focus from Hostname must also
// pick up what Domain shows.
TEST_F(UserPage, losing_the_focus_from_one_name_field_takes_over_the_whole_set) {
  Start();
  // Text set into the Domain field without the user (and so without a
  // focus change) is taken over with the Hostname field's focus loss.
  WinSetDlgItemText(Page(kUserPage), kDomainField, "example.org");
  // Retypes the host the state already holds, so the change flagged below can come only from the
  // Domain text.
  ASSERT_TRUE(InputType(Item(kUserPage, kHostnameField), "home"));
  ASSERT_TRUE(InputFocus(ClientState.hwndNotebook));
  EXPECT_STREQ(ClientState.Domain, "example.org");
  EXPECT_EQ(ClientState.SettingsChanged, 1);
  EXPECT_EQ(ItemText(kStatusPage, kNameField), "home.example.org");
}

// A field holds what its setting keeps: 79 bytes, cut before a character
// that would not fit whole; what the field shows is what is saved.
TEST_F(UserPage, fields_take_no_more_than_the_setting_keeps) {
  Start();
  const std::string long_ascii(300, 'a');
  std::string long_umlauts;
  for (int i = 0; i < 100; ++i) long_umlauts += "\xC3\xA4";  // "ä", two bytes each
  // kept is the number of bytes left after the cut. For "ä" at two bytes each, 39 characters make
  // 78 bytes; a fortieth would need bytes 79 and 80, so the limit of 79 drops it whole.
  struct Case {
    ULONG field;
    const std::string *typed;
    std::size_t kept;
  } cases[] = {
      {kLoginField, &long_ascii, 79},
      {kPasswordField, &long_ascii, 79},
      {kHostnameField, &long_umlauts, 78},
      {kDomainField, &long_ascii, 79},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.field);
    // The limit is in bytes, so it reads 79 for the umlaut field as well, although only 78 can be
    // used there.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(Item(kUserPage, c.field), EM_QUERYTEXTLIMIT, 0, 0)), 79);
    ASSERT_TRUE(InputType(Item(kUserPage, c.field), c.typed->c_str()));
    const std::string shown = ItemText(kUserPage, c.field);
    EXPECT_EQ(shown, c.typed->substr(0, c.kept));
  }
  // The loop ends in the Domain field, so its text is not yet in the state. Moving to the Login
  // field, a neighbour on the same page, triggers the takeover just as the notebook does in the
  // other tests.
  ASSERT_TRUE(InputFocus(Item(kUserPage, kLoginField)));
  EXPECT_EQ(std::string(ClientState.Hostname), long_umlauts.substr(0, 78));
  EXPECT_EQ(std::string(ClientState.Domain), long_ascii.substr(0, 79));
}

// A Group key in the profile is enough to start in group mode: its button is checked and the host
// and domain fields are disabled, yet still filled.
TEST_F(UserPage, start_shows_the_state_and_the_mode) {
  Start(DefaultProfile("Group=fleet\n"));
  EXPECT_EQ(ItemText(kUserPage, kLoginField), "alice");
  EXPECT_EQ(ItemText(kUserPage, kPasswordField), "s3cret");
  EXPECT_EQ(ItemText(kUserPage, kHostnameField), "home");
  EXPECT_EQ(ItemText(kUserPage, kDomainField), "example.test");
  EXPECT_EQ(ItemText(kUserPage, kGroupField), "fleet");
  EXPECT_TRUE(Checked(kUserPage, kGroupButton));
  EXPECT_FALSE(Checked(kUserPage, kHostButton));
  EXPECT_FALSE(Enabled(kUserPage, kHostnameField));
  EXPECT_FALSE(Enabled(kUserPage, kDomainField));
  EXPECT_TRUE(Enabled(kUserPage, kGroupField));
  // Filling the fields at start must not count as an edit by the user.
  EXPECT_EQ(ClientState.SettingsChanged, 0);
}

TEST_F(UserPage, mode_buttons_switch_fields_and_status_name_and_back) {
  Start(DefaultProfile("Group=fleet\n"));
  // The program starts in group mode, so this click goes to host mode first; otherwise the first
  // step below would press the button that is already checked.
  ASSERT_TRUE(InputClick(Item(kUserPage, kHostButton)));
  ClientState.SettingsChanged = 0;

  struct Step {
    ULONG button;
    int group_mode;
    const char *label;
    const char *name;
  } steps[] = {
      {kGroupButton, 1, "Group:", "fleet"},
      {kHostButton, 0, "Host:", "home.example.test"},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.label);
    // Cleared in each round, so that the flag seen afterwards was set by this click and not left
    // over from the one before.
    ClientState.SettingsChanged = 0;
    ASSERT_TRUE(InputClick(Item(kUserPage, s.button)));
    EXPECT_EQ(ClientState.GroupMode, s.group_mode);
    EXPECT_EQ(ClientState.SettingsChanged, 1);
    EXPECT_EQ(Enabled(kUserPage, kHostnameField), s.group_mode == 0);
    EXPECT_EQ(Enabled(kUserPage, kDomainField), s.group_mode == 0);
    EXPECT_EQ(Enabled(kUserPage, kGroupField), s.group_mode == 1);
    EXPECT_EQ(Checked(kUserPage, kGroupButton), s.group_mode == 1);
    EXPECT_EQ(Checked(kUserPage, kHostButton), s.group_mode == 0);
    EXPECT_EQ(ItemText(kStatusPage, kNameLabel), s.label);
    EXPECT_EQ(ItemText(kStatusPage, kNameField), s.name);
    // The texts of the disabled fields stay in the state.
    EXPECT_STREQ(ClientState.Hostname, "home");
    // Disabling a field must not empty its setting, or switching back would have nothing to show.
    EXPECT_STREQ(ClientState.Group, "fleet");
  }
}

// The parameter is true for group mode and false for host mode.
class UserPageReselect : public UiTest, public ::testing::WithParamInterface<bool> {};

// Presses the button of the mode already in force. Unlike a retyped text, which leaves the flag at
// 0, a mode button sets it even when the mode stays the same.
TEST_P(UserPageReselect, reselected_mode_button_still_marks_a_change_and_refreshes) {
  const bool group = GetParam();
  Start(group ? DefaultProfile("Group=fleet\n") : DefaultProfile());
  ClientState.SettingsChanged = 0;
  MarkStatusPage();
  ASSERT_TRUE(InputClick(Item(kUserPage, group ? kGroupButton : kHostButton)));
  EXPECT_EQ(ClientState.SettingsChanged, 1);
  EXPECT_TRUE(StatusRefreshed());
  EXPECT_EQ(ItemText(kStatusPage, kNameField), group ? "fleet" : "home.example.test");
}

INSTANTIATE_TEST_SUITE_P(UserPage, UserPageReselect, ::testing::Bool(),
                         [](const auto &p) { return std::string(p.param ? "group" : "host"); });

// The counterpart of UserPageButtons: Help does not take the focus, so the field never loses it
// and "office" stays an unconfirmed edit.
TEST_F(UserPage, help_button_leaves_the_focus_and_the_edit_in_the_field) {
  Start();
  const HWND field = Item(kUserPage, kHostnameField);
  ASSERT_TRUE(InputType(field, "office"));
  ASSERT_TRUE(InputClick(Item(kUserPage, kHelpButton)));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), field);
  EXPECT_STREQ(ClientState.Hostname, "home");
  EXPECT_EQ(ClientState.SettingsChanged, 0);
  // False means that the queue ran empty without WM_QUIT, so asking for help does not close the
  // program.
  EXPECT_FALSE(Pump());
}

// The close takes the field's text as leaving the field would: nothing
// typed is lost (every way of closing: MainWindowTypedClose).
TEST_F(UserPage, f3_with_an_edited_field_focused_saves_that_edit) {
  Start();
  const HWND field = Item(kUserPage, kHostnameField);
  ASSERT_TRUE(InputType(field, "office"));
  ASSERT_TRUE(InputKey(AF_VIRTUALKEY, VK_F3));
  EXPECT_TRUE(Pump()) << "F3 did not end the loop";
  EXPECT_NE(WinQueryFocus(HWND_DESKTOP), field) << "the field kept the focus";
  EXPECT_STREQ(ClientState.Hostname, "office");
  EXPECT_EQ(ProfileValue("Hostname"), "office");
  EXPECT_EQ(ProfileValue("Daemon"), "N") << "the settings were not saved";
}

// ends_program is the expected result of Pump, which is true only when WM_QUIT arrives; top_after
// is the page left on top.
struct ButtonCase {
  const char *label;
  ULONG button;
  bool ends_program;
  ULONG top_after;
};

class UserPageButtons : public UiTest, public ::testing::WithParamInterface<ButtonCase> {};

// Depends on the order within a click: the button takes the focus, the field's loss moves "office"
// into the state, and only then does the button act. Acting first would save the old host.
TEST_P(UserPageButtons, take_the_focus_first_so_the_edit_is_saved) {
  const ButtonCase &c = GetParam();
  Start();
  ASSERT_TRUE(InputType(Item(kUserPage, kHostnameField), "office"));
  ASSERT_TRUE(InputClick(Item(kUserPage, c.button)));
  EXPECT_STREQ(ClientState.Hostname, "office");
  EXPECT_EQ(ClientState.SettingsChanged, 1);
  EXPECT_EQ(Pump(), c.ends_program);
  EXPECT_EQ(TopPage(), c.top_after);
  // Holds for both buttons, so turning the page writes the profile just as closing does.
  EXPECT_EQ(ProfileValue("Hostname"), "office");
  // After the page has turned, the focus belongs to the notebook and not to the button on the page
  // now hidden.
  if (c.top_after == kHostPage) {
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), ClientState.hwndNotebook);
  }
}

INSTANTIATE_TEST_SUITE_P(UserPage, UserPageButtons,
                         ::testing::Values(ButtonCase{"next_turns_to_the_host_page", kNextButton, false, kHostPage},
                                           ButtonCase{"cancel_ends_the_program", kCancelButton, true, kUserPage}),
                         [](const auto &p) { return std::string(p.param.label); });

}  // namespace
