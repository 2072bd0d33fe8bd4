// SPDX-License-Identifier: GPL-2.0-or-later
// The Service page: what it shows for our own service and for a provider,
// the choices and texts it takes over, what a save writes of them (and that
// a profile of our own service keeps its bytes), the Host page's labels that
// follow the provider, and the keyboard.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pm/input.h"
#include "platform/pm/pm_win.h"
#include "protocol/protocol_in_use.h"
#include "protocol/provider_table.h"
#include "state/client_state.h"
#include "tests/ui/ui_fixture.h"

namespace {

/// The list row of a provider's name: our own service is row 0.
LONG RowOf(const char *name) { return static_cast<LONG>(FindProvider(name) - Providers().data()) + 1; }

// Base of the page's plain and parameterised tests. The case tables pass lambdas that are not
// members of the fixture, so whatever they call has to be public here, including the names lifted
// from UiTest.
class ServicePage : public UiTest {
 public:
  // The cases' actions use these too.
  using UiTest::ProfileFile;
  using UiTest::ProfileHas;
  using UiTest::ProfileValue;
  // Leaves the program running with the Service page in front. Tests that must set or read state
  // before the page is opened call Start and PickTab themselves.
  void StartOnServicePage(const std::string &profile = DefaultProfile()) {
    Start(profile);
    PickTab(kServicePage);
  }
  HWND Control(ULONG id) const { return Item(kServicePage, id); }
  // An ASSERT in a helper returns from the helper alone: the failure is recorded, but the calling
  // test runs on, so later failures in the same test may just be its consequences.
  void Pick(ULONG list, LONG row) { ASSERT_TRUE(InputPickItem(Control(list), row)); }
  /// Types into a field and leaves it for the provider list.
  void Enter(ULONG field, const char *text) {
    // The typed text replaces what the field held: an empty text clears it, and a table value
    // typed over itself compares equal to the table.
    ASSERT_TRUE(InputType(Control(field), text));
    // Moving the focus away is what makes the page judge the text and take it over. The provider
    // list serves as the target because it stays enabled even for our own service, when the other
    // controls are disabled.
    ASSERT_TRUE(InputFocus(Control(kProviderList)));
  }
  /// Saves as Back does, and is back on the Service page.
  void Back() {
    // The click writes the profile and shows the status page, so a case can inspect the file
    // halfway through and then go on with a second change.
    ASSERT_TRUE(InputClick(Control(kBackButton)));
    ASSERT_EQ(TopPage(), kStatusPage);
    PickTab(kServicePage);
  }
  std::string Note() const { return ItemText(kServicePage, kServiceNote); }
};

// ---- What the page shows ---------------------------------------------------

TEST_F(ServicePage, our_own_service_shows_its_host_and_offers_only_the_list) {
  // Without a Provider key, Server names the host of our own service; with one, the same key
  // overrides the provider's server, as the next test shows.
  StartOnServicePage(DefaultProfile("Server=own.example.test\n"));
  EXPECT_EQ(ItemText(kServicePage, kProviderList), "Our own service");
  EXPECT_EQ(ItemText(kServicePage, kServerField), "own.example.test");
  EXPECT_EQ(ItemText(kServicePage, kPathField), "");
  EXPECT_EQ(ItemText(kServicePage, kIpv6List), "IPv4 only");
  EXPECT_FALSE(Checked(kServicePage, kTlsBox)) << "our own service goes over plain http";
  EXPECT_TRUE(Enabled(kServicePage, kProviderList));
  for (ULONG id : {kServerField, kPathField, kTlsBox, kCheckIpField, kIpv6List}) {
    EXPECT_FALSE(Enabled(kServicePage, id)) << id;
  }
  // The HTTPS box is unchecked here too, yet no warning appears: the note about clear text belongs
  // to a provider whose HTTPS was turned off.
  EXPECT_EQ(Note(), "");
}

TEST_F(ServicePage, a_profiles_provider_shows_its_overrides_and_the_tables_values) {
  // The name is written in mixed case on purpose: the lookup has to find the table's entry
  // regardless of case and show its display name. Path and CheckIp are left out, so these two
  // fields must fall back to the table.
  StartOnServicePage(DefaultProfile("Provider=NoIP\nServer=upd.example.test:8443\nTls=N\nIPv6=only\n"));
  EXPECT_EQ(ItemText(kServicePage, kProviderList), "No-IP");
  EXPECT_EQ(ItemText(kServicePage, kServerField), "upd.example.test:8443");
  EXPECT_EQ(ItemText(kServicePage, kPathField), "/nic/update");
  EXPECT_EQ(ItemText(kServicePage, kCheckIpField), FindProvider("noip")->check_ip);
  EXPECT_EQ(ItemText(kServicePage, kIpv6List), "IPv6 only");
  EXPECT_FALSE(Checked(kServicePage, kTlsBox));
  for (ULONG id : {kServerField, kPathField, kTlsBox, kCheckIpField, kIpv6List}) {
    EXPECT_TRUE(Enabled(kServicePage, id)) << id;
  }
  EXPECT_EQ(Note(), "HTTPS off: login and password go in the clear.");
}

// An unknown provider is not treated as our own service: the name is kept in the state, and the
// server field stays editable with its override shown.
TEST_F(ServicePage, a_name_the_table_does_not_know_is_shown_as_written) {
  StartOnServicePage(DefaultProfile("Provider=nosuch\nServer=upd.example.test\n"));
  EXPECT_EQ(ItemText(kServicePage, kProviderList), "nosuch");
  EXPECT_EQ(ItemText(kServicePage, kServerField), "upd.example.test");
  EXPECT_TRUE(Enabled(kServicePage, kServerField));
  EXPECT_STREQ(ClientState.Provider, "nosuch");
}

// ---- What a save writes ----------------------------------------------------

struct SaveCase {
  // Becomes part of the test's name through the lambda at the end of the instantiation, so it must
  // be unique in the suite and hold only letters, digits and underscores.
  const char *label;
  const char *profile;  // key=value lines over the default profile
  // Runs with the Service page open and must leave it open, since the test body clicks that page's
  // Back button next. It takes the base fixture because ServicePageSave is declared after this
  // struct.
  std::function<void(ServicePage &)> act;
  // Each provider key after the save; nullopt: not in the profile.
  std::vector<std::pair<const char *, std::optional<std::string>>> keys;
};

// ServicePage already brings in the gtest base class, so only the parameter interface is added.
class ServicePageSave : public ServicePage, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(ServicePageSave, leaving_the_page_saves_what_was_chosen) {
  const SaveCase &c = GetParam();
  StartOnServicePage(DefaultProfile(c.profile));
  c.act(*this);
  // Clicked directly instead of through Back(), so that a failed click ends the test itself, and
  // the page need not be opened again before the file is read.
  ASSERT_TRUE(InputClick(Control(kBackButton)));
  EXPECT_EQ(TopPage(), kStatusPage);
  for (const auto &[key, value] : c.keys) {
    SCOPED_TRACE(key);
    // Presence is compared before the value, so a key that should be gone fails even if its value
    // is empty. EXPECT lets the loop go on and report every wrong key of a case.
    EXPECT_EQ(ProfileHas(key), value.has_value()) << ProfileFile();
    if (value) {
      EXPECT_EQ(ProfileValue(key), *value);
    }
  }
}

// The cases pin down one rule: a save writes an override only where it differs from the provider's
// table value. Tls is the exception, since once the profile has held it, it is written even when
// it matches. CaFile is not among the keys that a return to our own service removes.
INSTANTIATE_TEST_SUITE_P(
    ServicePage, ServicePageSave,
    ::testing::Values(SaveCase{"a_table_provider_alone",
                               "",
                               [](ServicePage &page) { page.Pick(kProviderList, RowOf("dyn")); },
                               {{"Provider", "dyn"},
                                {"Server", std::nullopt},
                                {"Path", std::nullopt},
                                {"Tls", std::nullopt},
                                {"CheckIp", std::nullopt},
                                {"IPv6", std::nullopt}}},
                      SaveCase{"a_table_provider_with_every_override",
                               "",
                               [](ServicePage &page) {
                                 // The provider has to be picked first: the other fields are
                                 // disabled for our own service, and changing the provider drops
                                 // overrides entered earlier.
                                 page.Pick(kProviderList, RowOf("noip"));
                                 page.Enter(kServerField, "upd.example.test:8443");
                                 page.Enter(kPathField, "/update?x=1");
                                 page.Enter(kCheckIpField, "https://ip.example.test/");
                                 // The box starts checked for this provider, so a single click
                                 // gives Tls=N.
                                 ASSERT_TRUE(InputClick(page.Control(kTlsBox)));
                                 // List rows count from 0: row 2 is saved as IPv6=only, while row
                                 // 1, picked in the next case, is saved as IPv6=Y.
                                 page.Pick(kIpv6List, 2);
                               },
                               {{"Provider", "noip"},
                                {"Server", "upd.example.test:8443"},
                                {"Path", "/update?x=1"},
                                {"Tls", "N"},
                                {"CheckIp", "https://ip.example.test/"},
                                {"IPv6", "only"}}},
                      SaveCase{"a_custom_server_keeps_the_default_path_unwritten",
                               "",
                               [](ServicePage &page) {
                                 page.Pick(kProviderList, RowOf("custom"));
                                 // The path is shown although no key sets it. Because it is the
                                 // default, the save must leave Path out, so the expected keys
                                 // list it as absent.
                                 EXPECT_EQ(page.ItemText(kServicePage, kPathField), "/nic/update");
                                 page.Enter(kServerField, "ddns.example.test");
                                 page.Pick(kIpv6List, 1);
                               },
                               {{"Provider", "custom"},
                                {"Server", "ddns.example.test"},
                                {"Path", std::nullopt},
                                {"Tls", std::nullopt},
                                {"IPv6", "Y"}}},
                      SaveCase{"the_tables_values_typed_again_are_no_overrides",
                               "Provider=dyn\nServer=upd.example.test\n",
                               [](ServicePage &page) {
                                 // The profile starts with a Server override. Typing the table's
                                 // own server must remove that key, not rewrite it with the same
                                 // value; the path, which had no key, must not gain one.
                                 page.Enter(kServerField, "members.dyndns.org");
                                 page.Enter(kPathField, "/nic/update");
                               },
                               {{"Provider", "dyn"}, {"Server", std::nullopt}, {"Path", std::nullopt}}},
                      SaveCase{"https_off_and_on_again_is_written_once_held",
                               "Provider=dyn\n",
                               [](ServicePage &page) {
                                 ASSERT_TRUE(InputClick(page.Control(kTlsBox)));
                                 // The save between the two clicks is the point of the case.
                                 // Without it the profile would never have held Tls, and the box
                                 // would simply end where it began; with N already in the file,
                                 // switching back on has to write Y.
                                 page.Back();
                                 EXPECT_EQ(page.ProfileValue("Tls"), "N");
                                 ASSERT_TRUE(InputClick(page.Control(kTlsBox)));
                               },
                               {{"Tls", "Y"}}},
                      SaveCase{
                          "another_provider_drops_the_overrides_of_the_one_before",
                          "Provider=dyn\nServer=upd.example.test\nPath=/p\nTls=N\nCheckIp=https://ip.example.test/\n",
                          [](ServicePage &page) { page.Pick(kProviderList, RowOf("desec")); },
                          {{"Provider", "desec"},
                           {"Server", std::nullopt},
                           {"Path", std::nullopt},
                           {"Tls", "Y"},
                           {"CheckIp", std::nullopt}}},
                      SaveCase{"back_to_our_own_service_removes_the_provider_keys",
                               "Provider=dyn\nServer=upd.example.test\nTls=N\nCheckIp=https://ip.example.test/\n"
                               "CaFile=/etc/ssl/private-ca.pem\n",
                               [](ServicePage &page) { page.Pick(kProviderList, 0); },
                               {{"Provider", std::nullopt},
                                {"Server", std::nullopt},
                                {"Tls", std::nullopt},
                                {"CheckIp", std::nullopt},
                                {"CaFile", "/etc/ssl/private-ca.pem"}}},
                      // Our own service's Server key would name the provider's server: it
                      // goes while the provider is set, and comes back with our own service.
                      SaveCase{"our_own_services_server_key_gives_way_and_comes_back",
                               "Server=own.example.test\n",
                               [](ServicePage &page) {
                                 page.Pick(kProviderList, RowOf("dyn"));
                                 // Saves while the provider is set, so the next checks see a file
                                 // without Server. When our own service is picked again, its host
                                 // can therefore not be reread from that file; it has to have been
                                 // kept by the running program.
                                 page.Back();
                                 EXPECT_EQ(page.ProfileValue("Provider"), "dyn");
                                 EXPECT_FALSE(page.ProfileHas("Server")) << page.ProfileFile();
                                 page.Pick(kProviderList, 0);
                               },
                               {{"Provider", std::nullopt}, {"Server", "own.example.test"}}}),
    [](const auto &p) { return std::string(p.param.label); });

// A profile of our own service whose Service page is visited, tabbed through
// and its row picked again is saved exactly as one whose page was not.
TEST_F(ServicePage, our_own_service_untouched_keeps_its_profile_byte_for_byte) {
  // Starts without opening the Service page, so the reference copy is taken before that page has
  // had a chance to touch anything.
  Start(DefaultProfile("Server=own.example.test\nRetry=Y\n"));
  PickTab(kHostPage);
  // Lets the program save once before the copy is taken. Comparing with its own output, not with
  // the text the test supplied, keeps harmless differences in layout out of the result.
  ASSERT_TRUE(InputClick(Item(kHostPage, kNextButton)));
  const std::string saved = ProfileFile();
  PickTab(kServicePage);
  ASSERT_TRUE(InputFocus(Control(kProviderList)));
  for (int press = 0; press < 4; ++press) ASSERT_TRUE(InputKey(AF_VIRTUALKEY, VK_TAB));
  // Row 0 is already selected; picking it again must not count as a change of provider.
  Pick(kProviderList, 0);
  ASSERT_TRUE(InputClick(Control(kBackButton)));
  EXPECT_EQ(ProfileFile(), saved);
  // The comparison above would also pass if both saves had added the same key, so the absence of
  // provider keys is checked separately.
  for (const char *key : {"Provider", "Path", "Tls", "CheckIp", "CaFile", "IPv6"}) {
    EXPECT_FALSE(ProfileHas(key)) << key;
  }
  EXPECT_EQ(ClientState.SettingsChanged, 0);
}

// The close takes the focused field's text first, as leaving it would.
TEST_F(ServicePage, a_close_saves_the_text_of_the_focused_field) {
  StartOnServicePage(DefaultProfile("Provider=custom\n"));
  // Enter() would not do here: it moves the focus away, and the text would already be taken before
  // the close.
  ASSERT_TRUE(InputType(Control(kServerField), "typed.example.test"));
  ASSERT_TRUE(InputKey(AF_VIRTUALKEY, VK_F3));
  // The key only asks for the close; the message loop has to run to its end before the profile can
  // be read.
  EXPECT_TRUE(Pump()) << "F3 did not end the loop";
  EXPECT_EQ(ProfileValue("Server"), "typed.example.test");
}

// ---- Choices and texts taken over ----------------------------------------

TEST_F(ServicePage, a_new_provider_takes_effect_for_the_next_check) {
  Start();
  // Both failure marks are set by hand after the start, so that finding them at 0 later shows that
  // the pick cleared them.
  ClientState.ProxyFailed = 1;
  ClientState.NatFailed = 1;
  PickTab(kServicePage);
  // Has to come before the pick: StatusRefreshed() below tells whether the status page was redrawn
  // since this mark.
  MarkStatusPage();
  EXPECT_FALSE(ProviderInUse());
  Pick(kProviderList, RowOf("he"));
  // The worker asks the protocol in use at each check, under StateLock.
  EXPECT_TRUE(ProviderInUse());
  // The state changes at the pick itself; nothing has been saved through Back at this point.
  EXPECT_STREQ(ClientState.Provider, "he");
  EXPECT_EQ(ClientState.SettingsChanged, 1) << "the next check would not update at the new provider";
  EXPECT_EQ(ClientState.ProxyFailed, 0) << "the source now asks another page";
  EXPECT_EQ(ClientState.NatFailed, 0);
  EXPECT_TRUE(StatusRefreshed());
  EXPECT_EQ(ItemText(kServicePage, kServerField), "dyn.dns.he.net");

  // The same row again changes nothing.
  ClientState.SettingsChanged = 0;
  // The flag was set back to 0 just before, since it would still be 1 from the first pick and hide
  // whether this one sets it.
  Pick(kProviderList, RowOf("he"));
  EXPECT_EQ(ClientState.SettingsChanged, 0);
}

TEST_F(ServicePage, the_host_pages_source_labels_follow_the_provider) {
  StartOnServicePage();
  // Copies of the labels, taken before any provider is picked, to compare with once our own
  // service is back.
  const std::pair<std::string, std::string> own{ItemText(kHostPage, kProxyButton), ItemText(kHostPage, kNatButton)};
  EXPECT_EQ(own, (std::pair<std::string, std::string>{"Proxy:", "NAT:"}));
  Pick(kProviderList, RowOf("dyn"));
  EXPECT_EQ(ItemText(kHostPage, kProxyButton), "Check-ip:");
  EXPECT_EQ(ItemText(kHostPage, kNatButton), "Check-ip, NAT:");
  // A worker's refresh keeps them.
  WinSendMsg(ClientState.hwndHostPage, WM_USER, 0, 0);
  EXPECT_EQ(ItemText(kHostPage, kProxyButton), "Check-ip:");
  Pick(kProviderList, 0);
  EXPECT_EQ(ItemText(kHostPage, kProxyButton), own.first);
  EXPECT_EQ(ItemText(kHostPage, kNatButton), own.second);
}

// The Service page is not opened here, so the labels must follow from reading the profile and not
// from a pick in the list.
TEST_F(ServicePage, a_profiles_provider_names_the_check_ip_page_on_the_host_page_from_the_start) {
  Start(DefaultProfile("Provider=dyn\n"));
  EXPECT_EQ(ItemText(kHostPage, kProxyButton), "Check-ip:");
  EXPECT_EQ(ItemText(kHostPage, kNatButton), "Check-ip, NAT:");
}

struct RefusedCase {
  const char *label;
  ULONG field;
  const char *refused;
  const char *note;
  // A valid text for the same field. It must also differ from the table's value, because a table
  // value is not kept as an override and the member would stay empty.
  const char *taken;
  // Returns the ClientState text that the field feeds, read anew at each check. Lambdas without
  // captures convert to this plain function pointer.
  char *(*member)();
};

class ServicePageRefused : public ServicePage, public ::testing::WithParamInterface<RefusedCase> {};

// A text the profile's rules would refuse at the next start is not taken:
// it stays in the field, the note says why, the setting is unchanged; a good
// text then clears the note.
TEST_P(ServicePageRefused, a_text_a_start_would_refuse_is_not_taken) {
  const RefusedCase &c = GetParam();
  StartOnServicePage(DefaultProfile("Provider=dyn\n"));
  // Cleared after the start, so a 1 found later could only come from the refused text.
  ClientState.SettingsChanged = 0;
  Enter(c.field, c.refused);
  EXPECT_EQ(ItemText(kServicePage, c.field), c.refused);
  // The profile sets no override for the field, so an unchanged setting is the empty string, even
  // though the field showed the table's value before the typing.
  EXPECT_STREQ(c.member(), "");
  EXPECT_EQ(Note(), c.note);
  EXPECT_EQ(ClientState.SettingsChanged, 0);
  Enter(c.field, c.taken);
  EXPECT_STREQ(c.member(), c.taken);
  EXPECT_EQ(Note(), "");
}

// Each case breaks one rule of its field. Port 65536 is one above 65535, the highest a port can
// be, so it is refused while 443 passes. The accepted texts differ from this provider's table
// values and so end up in the setting.
INSTANTIATE_TEST_SUITE_P(
    ServicePage, ServicePageRefused,
    ::testing::Values(RefusedCase{"server_with_a_blank", kServerField, "upd example.test",
                                  "Not taken: a server is a host name[:port].", "upd.example.test",
                                  [] { return ClientState.ProviderServer; }},
                      RefusedCase{"server_port_out_of_range", kServerField, "upd.example.test:65536",
                                  "Not taken: a server is a host name[:port].", "upd.example.test:443",
                                  [] { return ClientState.ProviderServer; }},
                      RefusedCase{"path_without_its_slash", kPathField, "nic/update",
                                  "Not taken: a path is /... without blanks.", "/dyndns/update",
                                  [] { return ClientState.ProviderPath; }},
                      RefusedCase{"check_ip_of_another_scheme", kCheckIpField, "file:///etc/passwd",
                                  "Not taken: not an http:// or https:// address.", "https://ip.example.test/",
                                  [] { return ClientState.CheckIp; }}),
    [](const auto &p) { return std::string(p.param.label); });

TEST_F(ServicePage, https_off_warns_on_the_page_and_marks_the_change) {
  StartOnServicePage(DefaultProfile("Provider=dyn\n"));
  ClientState.SettingsChanged = 0;
  // With no Tls key in the profile, this provider starts with HTTPS on, so the first click turns
  // it off and the second restores it.
  EXPECT_TRUE(Checked(kServicePage, kTlsBox));
  ASSERT_TRUE(InputClick(Control(kTlsBox)));
  EXPECT_EQ(ClientState.ProviderTls, 0);
  EXPECT_EQ(ClientState.SettingsChanged, 1);
  EXPECT_EQ(Note(), "HTTPS off: login and password go in the clear.");
  ASSERT_TRUE(InputClick(Control(kTlsBox)));
  EXPECT_EQ(ClientState.ProviderTls, 1);
  EXPECT_EQ(Note(), "");
}

TEST_F(ServicePage, an_emptied_field_shows_the_tables_value_again) {
  StartOnServicePage(DefaultProfile("Provider=dyn\nServer=upd.example.test\n"));
  // An empty text is not refused like a malformed one: it means no override, so the setting
  // becomes empty and the field fills with the table's server again.
  Enter(kServerField, "");
  EXPECT_STREQ(ClientState.ProviderServer, "");
  EXPECT_EQ(ItemText(kServicePage, kServerField), "members.dyndns.org");
}

// ---- Keyboard ----------------------------------------------------------------

struct TabCase {
  const char *label;
  const char *profile;
  // Includes the provider list as first entry, because the focus is put there before the first
  // Tab.
  std::vector<ULONG> order;
};

class ServicePageTab : public ServicePage, public ::testing::WithParamInterface<TabCase> {};

TEST_P(ServicePageTab, tab_reaches_each_control_in_template_order) {
  const TabCase &c = GetParam();
  StartOnServicePage(DefaultProfile(c.profile));
  ASSERT_TRUE(InputFocus(Control(kProviderList)));
  // Tab until the focus leaves the page's controls (for the notebook).
  std::vector<ULONG> reached{kProviderList};
  // One press more than there are expected stops. With six controls, five presses reach the others
  // and the sixth leaves the page; if the focus circled inside the page instead, the loop would
  // still end and the longer list would fail the comparison.
  for (std::size_t press = 0; press <= c.order.size(); ++press) {
    ASSERT_TRUE(InputKey(AF_VIRTUALKEY, VK_TAB));
    ULONG at = 0;
    // Translates the focused window back to a control id; 0 remains when the focus is on none of
    // the six, which ends the walk.
    for (ULONG id : {kProviderList, kServerField, kPathField, kTlsBox, kCheckIpField, kIpv6List})
      if (WinQueryFocus(HWND_DESKTOP) == Control(id)) at = id;
    if (at == 0) break;
    reached.push_back(at);
  }
  // Comparing whole lists catches a wrong order as well as a missing or an extra stop.
  EXPECT_EQ(reached, c.order);
}

// For our own service the list is the single stop, since Tab skips the disabled fields; with a
// provider set, all six controls take part.
INSTANTIATE_TEST_SUITE_P(ServicePage, ServicePageTab,
                         ::testing::Values(TabCase{"our_own_service", "", {kProviderList}},
                                           TabCase{"a_provider",
                                                   "Provider=dyn\n",
                                                   {kProviderList, kServerField, kPathField, kTlsBox, kCheckIpField,
                                                    kIpv6List}}),
                         [](const auto &p) { return std::string(p.param.label); });

}  // namespace
