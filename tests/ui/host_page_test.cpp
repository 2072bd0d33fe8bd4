// SPDX-License-Identifier: GPL-2.0-or-later
// The Host page: the address source, the interface list, background updating
// and its interval, and the worker's refresh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/pm/input.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/window_query.h"
#include "state/client_state.h"
#include "tests/ui/ui_fixture.h"

namespace {

// Drives the Host page with simulated clicks, spins, typing and list picks, then compares its
// controls, the Status page and the fields of ClientState with what is expected. HostPage starts
// the window and plants addresses in the state, the parameterised classes run one table row per
// test, and HostPageInterfaces adds real network interfaces made with ip(8). ClientState is shared
// by the tests and the window's code, so values are planted before an input and read after it.
// Posted messages take effect only when Pump dispatches them, while the results of clicks are
// checked directly.
constexpr const char *kProxySeen = "198.51.100.8";
constexpr const char *kNatSeen = "203.0.113.7";
constexpr const char *kLocalSeen = "10.1.2.3";

/// A started main window with the Host page on top and detected addresses
/// set as the worker would have set them.
class HostPage : public UiTest {
 protected:
  // Start runs first, so that the values planted here replace whatever start-up left in the state.
  // CurrentAddress matches the NAT address because NAT is the source selected after a default
  // start.
  void StartOnHostPage(const std::string &profile = DefaultProfile()) {
    Start(profile);
    CopyText(ClientState.ProxyAddress, kProxySeen);
    CopyText(ClientState.NatAddress, kNatSeen);
    CopyText(ClientState.LocalAddress, kLocalSeen);
    CopyText(ClientState.CurrentAddress, kNatSeen);
    // Both flags start at 1, so that a test can see which click clears which flag and which click
    // leaves them alone.
    ClientState.ProxyFailed = 1;
    ClientState.NatFailed = 1;
    ClientState.SettingsChanged = 0;
    // Writing to ClientState does not change the page. It reads the state again when WM_USER is
    // dispatched, so both the post and Pump are needed before its controls are looked at.
    ASSERT_TRUE(WinPostMsg(ClientState.hwndHostPage, WM_USER, 0, 0));
    Pump();
    PickTab(kHostPage);
  }
};

// One source button and its outcome. local_address is planted before the click; expected_current
// is compared both with the state and with the text on the Status page. The two flags are the
// values left after both started at 1.
struct SourceCase {
  const char *label;
  ULONG button;
  const char *local_address;
  const char *expected_current;
  int proxy_failed_after;
  int nat_failed_after;
};

class HostPageSource : public HostPage, public ::testing::WithParamInterface<SourceCase> {};

// Plants an address that no source has, clicks one source button, and checks that the copy reached
// the state and the Status page without any Pump in between.
TEST_P(HostPageSource, copies_the_source_address_and_refreshes_the_status_page) {
  const SourceCase &c = GetParam();
  StartOnHostPage();
  CopyText(ClientState.LocalAddress, c.local_address);
  CopyText(ClientState.CurrentAddress, "192.0.2.99");  // so a reselection shows its copy
  MarkStatusPage();

  ASSERT_TRUE(InputClick(Item(kHostPage, c.button)));

  EXPECT_EQ(ClientState.IpSource, c.button);
  EXPECT_STREQ(ClientState.CurrentAddress, c.expected_current);
  EXPECT_EQ(ClientState.ProxyFailed, c.proxy_failed_after);
  EXPECT_EQ(ClientState.NatFailed, c.nat_failed_after);
  EXPECT_EQ(ItemText(kStatusPage, kAddressField), c.expected_current);
  // Checks that the buttons exclude each other: for the NAT row, only kNatButton may read as
  // checked.
  for (ULONG b : {kProxyButton, kNatButton, kLocalButton}) EXPECT_EQ(Checked(kHostPage, b), b == c.button) << b;
  EXPECT_EQ(ClientState.SettingsChanged, 0);
}

// NAT is already selected at the start, so its row proves that clicking the current choice still
// copies the address and clears NatFailed. The last row shows that "---" is copied like any other
// text.
INSTANTIATE_TEST_SUITE_P(
    HostPageQuiet, HostPageSource,
    ::testing::Values(SourceCase{"proxy_clears_its_failed_flag", kProxyButton, kLocalSeen, kProxySeen, 0, 1},
                      SourceCase{"nat_reselected_still_copies_and_clears", kNatButton, kLocalSeen, kNatSeen, 1, 0},
                      SourceCase{"local", kLocalButton, kLocalSeen, kLocalSeen, 1, 1},
                      SourceCase{"local_without_address_copies_the_dashes", kLocalButton, "---", "---", 1, 1}),
    [](const auto &p) { return std::string(p.param.label); });

TEST_F(HostPage, repeat_all_sets_daemon_and_enables_the_interval) {
  // A recognisable LastUpdate in the profile lets the loop notice if toggling the box altered it.
  StartOnHostPage(DefaultProfile("LastUpdate=1800000000\n"));
  PickTab(kHostPage);
  EXPECT_FALSE(Checked(kHostPage, kRepeatBox));
  EXPECT_FALSE(Enabled(kHostPage, kIntervalSpin));
  // Each pass is one click, and the value is the Daemon state expected after it: on, off, on
  // again. The spin button must be enabled exactly while Daemon is 1.
  for (int daemon : {1, 0, 1}) {
    SCOPED_TRACE(daemon);
    ASSERT_TRUE(InputClick(Item(kHostPage, kRepeatBox)));
    EXPECT_EQ(ClientState.Daemon, daemon);
    EXPECT_EQ(Enabled(kHostPage, kIntervalSpin), daemon == 1);
    EXPECT_EQ(ClientState.LastUpdate, 1800000000);
    EXPECT_EQ(ClientState.SettingsChanged, 0);
  }
}

// act works on the spin button and returns false if the input failed. shown_index is what the
// control displays once the focus has left, expected_index what the state then holds.
struct IntervalCase {
  const char *label;
  std::function<BOOL(HWND)> act;
  int shown_index;
  int expected_index;
};

class HostPageInterval : public HostPage, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(HostPageInterval, reaches_the_state_only_when_the_spin_button_loses_the_focus) {
  const IntervalCase &c = GetParam();
  // The spin button is disabled while Daemon is off, so the profile switches it on.
  StartOnHostPage(DefaultProfile("Daemon=Y\n"));
  const HWND spin = Item(kHostPage, kIntervalSpin);
  SpinInfo info;
  ASSERT_TRUE(QuerySpin(spin, &info));
  ASSERT_EQ(info.items, (std::vector<std::string>{"5", "10", "20", "30", "60"}));
  // Indexes count from 0, so the starting index 3 is the item "30".
  ASSERT_EQ(info.index, 3);

  ASSERT_TRUE(c.act(spin));
  EXPECT_EQ(ClientState.IntervalIndex, 3) << "taken over before the focus left";
  // Moving the focus, without clicking, makes the page take the value over and leaves Repeat all
  // as it was.
  ASSERT_TRUE(InputFocus(Item(kHostPage, kRepeatBox)));
  EXPECT_EQ(ClientState.IntervalIndex, c.expected_index);
  ASSERT_TRUE(QuerySpin(spin, &info));
  EXPECT_EQ(info.index, c.shown_index);
  EXPECT_EQ(ClientState.SettingsChanged, 0);
}

// From index 3, one step up gives 4 ("60") and two down give 1 ("10"). Typing "10" also ends at 1,
// while "7" matches no item, so both the control and the state go back to 3.
INSTANTIATE_TEST_SUITE_P(
    HostPageQuiet, HostPageInterval,
    ::testing::Values(IntervalCase{"spun_up", [](HWND s) { return InputSpin(s, 1); }, 4, 4},
                      IntervalCase{"spun_down_twice", [](HWND s) { return InputSpin(s, -2); }, 1, 1},
                      IntervalCase{"typed_item", [](HWND s) { return InputType(s, "10"); }, 1, 1},
                      IntervalCase{"typed_text_of_no_item_reverts", [](HWND s) { return InputType(s, "7"); }, 3, 3}),
    [](const auto &p) { return std::string(p.param.label); });

TEST_F(HostPage, no_choice_on_the_page_touches_settings_changed) {
  const std::vector<std::pair<const char *, std::function<void(HostPage &)>>> actions = {
      {"proxy", [](HostPage &t) { ASSERT_TRUE(InputClick(t.Item(kHostPage, kProxyButton))); }},
      {"nat", [](HostPage &t) { ASSERT_TRUE(InputClick(t.Item(kHostPage, kNatButton))); }},
      {"local", [](HostPage &t) { ASSERT_TRUE(InputClick(t.Item(kHostPage, kLocalButton))); }},
      {"repeat_all_off_and_on",
       [](HostPage &t) {
         // Two clicks leave Repeat all on again, so the interval action that follows finds its
         // spin button enabled.
         ASSERT_TRUE(InputClick(t.Item(kHostPage, kRepeatBox)));
         ASSERT_TRUE(InputClick(t.Item(kHostPage, kRepeatBox)));
       }},
      {"interval",
       [](HostPage &t) {
         ASSERT_TRUE(InputSpin(t.Item(kHostPage, kIntervalSpin), 1));
         // Without this change of focus the new interval would not reach the state, and the action
         // would test nothing.
         ASSERT_TRUE(InputFocus(t.Item(kHostPage, kRepeatBox)));
       }},
      {"interface",
       [](HostPage &t) {
         // This fixture creates no interfaces, so the list may be empty; the action then picks
         // nothing.
         ListInfo list;
         ASSERT_TRUE(QueryList(t.Item(kHostPage, kDeviceList), &list));
         if (!list.items.empty()) {
           ASSERT_TRUE(InputPickItem(t.Item(kHostPage, kDeviceList), 0));
         }
       }},
  };
  StartOnHostPage(DefaultProfile("Daemon=Y\n"));
  // Starting from 0 catches an action that sets the flag, starting from 1 one that clears it.
  for (int before : {0, 1}) {
    for (const auto &[label, act] : actions) {
      SCOPED_TRACE(std::string(label) + " with SettingsChanged " + std::to_string(before));
      ClientState.SettingsChanged = before;
      act(*this);
      EXPECT_EQ(ClientState.SettingsChanged, before);
    }
  }
}

TEST_F(HostPage, worker_post_shows_a_fallen_back_source_and_the_addresses) {
  StartOnHostPage();
  ASSERT_TRUE(Checked(kHostPage, kNatButton));
  // The worker's start-up fell back from NAT to the proxy source.
  ClientState.IpSource = IpSourceProxy;
  CopyText(ClientState.ProxyAddress, "198.51.100.200");
  CopyText(ClientState.NatAddress, "---");
  ASSERT_TRUE(WinPostMsg(ClientState.hwndHostPage, WM_USER, 0, 0));
  // Still NAT although IpSource already says proxy: the page changes on the message, not on the
  // write.
  EXPECT_TRUE(Checked(kHostPage, kNatButton)) << "refreshed before the post was dispatched";
  Pump();
  EXPECT_TRUE(Checked(kHostPage, kProxyButton));
  EXPECT_FALSE(Checked(kHostPage, kNatButton));
  EXPECT_FALSE(Checked(kHostPage, kLocalButton));
  EXPECT_EQ(ItemText(kHostPage, kProxyField), "198.51.100.200");
  EXPECT_EQ(ItemText(kHostPage, kNatField), "---");
  EXPECT_EQ(ItemText(kHostPage, kLocalField), kLocalSeen);
}

// The visible addresses are the last line of a service's answer: what
// controls it holds the fields show escaped, as the logbook shows them.
TEST_F(HostPage, address_fields_show_outside_text_escaped) {
  StartOnHostPage();
  CopyText(ClientState.ProxyAddress, "\x1b[2J\x1b[H1.2.3");
  CopyText(ClientState.NatAddress,
           "\xe2\x80\xae"
           "4.3.2.1\r");
  CopyText(ClientState.LocalAddress,
           "\xe2\x81\xa7"
           "5\xc2\x9b\xff");
  ASSERT_TRUE(WinPostMsg(ClientState.hwndHostPage, WM_USER, 0, 0));
  Pump();
  EXPECT_EQ(ItemText(kHostPage, kProxyField), "\\x1b[2J\\x1b[H1.2.3");
  EXPECT_EQ(ItemText(kHostPage, kNatField), "\\u202e4.3.2.1\\r");
  EXPECT_EQ(ItemText(kHostPage, kLocalField), "\\u20675\\u009b\\xff");
}

// ---- Interfaces, in the test's own network namespace ------------------------

constexpr const char *kLan0Address = "10.9.0.1";

// True only when the command exits with status 0. The redirection is appended to the string, so it
// suits a single command; in a chain it would cover just the last one.
bool Shell(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

/// lan0: one end of a veth pair, up with an address; its peer stays down. lo
/// is up. Made afresh where missing, and set up again for every test.
class HostPageInterfaces : public HostPage {
 protected:
  void SetUp() override {
    HostPage::SetUp();
    // Checked before the first ip command, so that a run outside the test namespace stops without
    // altering the machine's interfaces.
    const char *in_netns = std::getenv("KIVRO_IN_NETNS");
    ASSERT_TRUE(in_netns != nullptr && std::string(in_netns) == "1")
        << "these tests make interfaces and run only inside tests/netns/in-netns";
    if (!Shell("ip link show lan0")) {
      ASSERT_TRUE(Shell("ip link add lan0 type veth peer name peer0"))
          << "cannot create the veth pair lan0/peer0 with ip(8) in the test's namespace";
    }
    // "replace" succeeds whether or not the address is there already, which matters because lan0
    // outlives a single test.
    ASSERT_TRUE(Shell(std::string("ip addr replace ") + kLan0Address + "/24 dev lan0"))
        << "cannot give lan0 an address";
    ASSERT_TRUE(Shell("ip link set lan0 up")) << "cannot set lan0 up";
    // Other tests take lan0 down or bring peer0 up, so the link states are set again each time.
    ASSERT_TRUE(Shell("ip link set peer0 down")) << "cannot set peer0 down";
    ASSERT_TRUE(Shell("ip link set lo up")) << "cannot set lo up";
  }

  std::vector<std::string> ListedInterfaces() const {
    ListInfo list;
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_TRUE(QueryList(Item(kHostPage, kDeviceList), &list));
    return list.items;
  }
};

TEST_F(HostPageInterfaces, list_holds_the_answering_interfaces_in_table_order) {
  StartOnHostPage();
  // peer0 exists but is down, so it must not be listed.
  EXPECT_EQ(ListedInterfaces(), (std::vector<std::string>{"lan0", "lo"}));
  EXPECT_EQ(ItemText(kHostPage, kDeviceList), "lo");
}

TEST_F(HostPageInterfaces, other_answering_interfaces_follow_the_table_names) {
  ASSERT_TRUE(Shell("ip link set peer0 up")) << "cannot set peer0 up";
  ASSERT_TRUE(Shell("ip addr replace 10.9.0.2/24 dev peer0")) << "cannot give peer0 an address";
  StartOnHostPage();
  EXPECT_EQ(ListedInterfaces(), (std::vector<std::string>{"lan0", "lo", "peer0"}));
  // SetUp only takes peer0 down; its address has to be removed here.
  ASSERT_TRUE(Shell("ip addr flush dev peer0"));
}

TEST_F(HostPageInterfaces, profile_device_missing_from_the_list_is_still_shown) {
  StartOnHostPage(KivroProfile("Hostname=home\nDomain=example.test\nDevice=eth9\nProxy=N\nNat=Y\n"));
  // The field's text need not be one of the list's items: eth9 is shown and kept in the state, yet
  // not added to the list.
  EXPECT_EQ(ItemText(kHostPage, kDeviceList), "eth9");
  EXPECT_EQ(ListedInterfaces(), (std::vector<std::string>{"lan0", "lo"}));
  EXPECT_STREQ(ClientState.Device, "eth9");
}

// A null expected_current means the address must stay as it was before the pick. Rows with
// status_refreshed set need a real string, since it is then compared with the Status page's text.
struct PickCase {
  const char *label;
  ULONG source;
  const char *device;
  bool goes_down;
  const char *expected_local;
  const char *expected_current;
  bool status_refreshed;
};

class HostPagePick : public HostPageInterfaces, public ::testing::WithParamInterface<PickCase> {};

TEST_P(HostPagePick, picking_an_interface_queries_it_at_once) {
  const PickCase &c = GetParam();
  StartOnHostPage();
  ASSERT_TRUE(InputClick(Item(kHostPage, c.source)));
  // Taken after the source click, because that click itself copies an address into CurrentAddress.
  const std::string current_before = ClientState.CurrentAddress;
  const std::vector<std::string> listed = ListedInterfaces();
  // -1 stands for "not found" and stops the test at the ASSERT_GE below.
  LONG index = -1;
  for (std::size_t i = 0; i < listed.size(); ++i)
    if (listed[i] == c.device) index = static_cast<LONG>(i);
  ASSERT_GE(index, 0) << c.device << " is not listed";
  // The interface goes down after the list was read, so its name can still be picked and the query
  // has to discover the loss.
  if (c.goes_down) {
    ASSERT_TRUE(Shell(std::string("ip link set ") + c.device + " down"));
  }
  // Marked after the source click, which refreshes the Status page too, so that only the pick is
  // measured.
  MarkStatusPage();

  ASSERT_TRUE(InputPickItem(Item(kHostPage, kDeviceList), index));

  EXPECT_STREQ(ClientState.Device, c.device);
  EXPECT_EQ(ItemText(kHostPage, kLocalField), c.expected_local);
  EXPECT_STREQ(ClientState.LocalAddress, c.expected_local);
  EXPECT_STREQ(ClientState.CurrentAddress, c.expected_current == nullptr ? current_before.c_str() : c.expected_current);
  EXPECT_EQ(StatusRefreshed(), c.status_refreshed);
  if (c.status_refreshed) {
    EXPECT_EQ(ItemText(kStatusPage, kAddressField), c.expected_current);
  }
  EXPECT_EQ(ClientState.SettingsChanged, 0);
}

INSTANTIATE_TEST_SUITE_P(
    HostPageInterfaces, HostPagePick,
    ::testing::Values(PickCase{"up_with_local_source", kLocalButton, "lan0", false, kLan0Address, kLan0Address, true},
                      PickCase{"gone_down_with_local_source", kLocalButton, "lan0", true, "---", "---", true},
                      PickCase{"gone_down_with_nat_source", kNatButton, "lan0", true, "---", nullptr, false},
                      PickCase{"loopback_with_proxy_source", kProxyButton, "lo", false, "127.0.0.1", nullptr, false}),
    [](const auto &p) { return std::string(p.param.label); });

}  // namespace
