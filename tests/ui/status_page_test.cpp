// SPDX-License-Identifier: GPL-2.0-or-later
// The Status page: the name with its label, the state word and the icon, the
// worker's posts, and the manual update against the fake service.
#include "ui/status_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/systemd_notify.h"
#include "platform/pm/display.h"
#include "platform/pm/input.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/window_query.h"
#include "state/client_state.h"
#include "tests/support/fake_service.h"
#include "tests/support/notify_receiver.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_clock.h"
#include "tests/ui/ui_fixture.h"
#include "update/update_worker.h"

namespace {

// Seconds for the test clock. The value is below 2,147,483,647, so the casts to LONG in the cases
// below keep it even where LONG has 32 bits.
constexpr ULONG kClock = 1'800'000'000;

/// How many lines the logbook holds.
int LineCount(const std::string &logbook) {
  // Logbook lines end in "\r\n", so counting '\n' counts finished lines; text after the last line
  // end would not be counted.
  int lines = 0;
  for (char ch : logbook) lines += ch == '\n';
  return lines;
}

class StatusPage : public UiTest {};

// The queue is not pumped, so this is what the page shows from its creation alone.
TEST_F(StatusPage, right_after_start_waits_with_the_prohibition_icon) {
  Start();
  EXPECT_EQ(ItemText(kStatusPage, kStateField), "Wait");
  EXPECT_EQ(FrameIcon(), kNotSetIcon);
  EXPECT_EQ(ItemText(kStatusPage, kAddressField), "---");
  EXPECT_EQ(ItemText(kStatusPage, kNameLabel), "Host:");
  EXPECT_EQ(ItemText(kStatusPage, kNameField), "home.example.test");
  EXPECT_EQ(Logbook(), "");
}

struct NameCase {
  const char *label;
  // Goes through KivroProfile and not DefaultProfile, whose Hostname and Domain would fill in the
  // very keys that some cases leave out.
  const char *profile;
  const char *expected_label;
  const char *expected_name;
};

class StatusPageName : public UiTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(StatusPageName, shows_the_name_as_the_mode_forms_it) {
  const NameCase &c = GetParam();
  Start(KivroProfile(c.profile));
  EXPECT_EQ(ItemText(kStatusPage, kNameLabel), c.expected_label);
  EXPECT_EQ(ItemText(kStatusPage, kNameField), c.expected_name);
}

// Without a group the name is host, dot, domain, and the dot stays even when a part is empty:
// "host" and nothing give "host.", and two empty parts give ".". A group replaces the whole name
// and changes the label.
INSTANTIATE_TEST_SUITE_P(
    StatusPageName, StatusPageName,
    ::testing::Values(NameCase{"host_and_domain", "Hostname=home\nDomain=example.test\n", "Host:", "home.example.test"},
                      NameCase{"both_empty_a_single_dot", "", "Host:", "."},
                      NameCase{"domain_empty_ends_in_a_dot", "Hostname=host\n", "Host:", "host."},
                      NameCase{"hostname_empty_starts_with_a_dot", "Domain=example.test\n", "Host:", ".example.test"},
                      NameCase{"group", "Hostname=home\nDomain=example.test\nGroup=fleet\n", "Group:", "fleet"}),
    [](const auto &p) { return std::string(p.param.label); });

// ---- Worker posts --------------------------------------------------------

class StatusPagePost : public UiTest {
 protected:
  void Post(LONG mp1, UpdateResult mp2) {
    ASSERT_TRUE(WinPostMsg(ClientState.hwndStatusPage, WM_USER, MPFROMLONG(mp1), static_cast<MPARAM>(mp2)));
    Pump();
  }
};

TEST_F(StatusPagePost, result_logs_under_the_name_as_shown_after_the_refresh) {
  Start();
  CopyText(ClientState.CurrentAddress, "192.0.2.10");
  // The user renamed the host after the worker posted its result.
  CopyText(ClientState.Hostname, "office");
  // The message carries only the result code. The name in the log line is therefore the one in the
  // state when the message is handled, here "office" and not "home".
  Post(1, StatusSet);
  EXPECT_EQ(ItemText(kStatusPage, kNameField), "office.example.test");
  EXPECT_EQ(ItemText(kStatusPage, kAddressField), "192.0.2.10");
  EXPECT_NE(Logbook().find("office.example.test set to 192.0.2.10.\r\n"), std::string::npos) << Logbook();
  EXPECT_EQ(LineCount(Logbook()), 1);
  EXPECT_EQ(ItemText(kStatusPage, kStateField), "Active");
  EXPECT_EQ(FrameIcon(), kActiveIcon);
}

TEST_F(StatusPagePost, results_the_worker_reached_before_the_page_existed_are_logged_at_its_creation) {
  // The worker's first check can end before the window is built: those
  // results are held, and the page logs them, oldest first, when it is made.
  ClientState.HeldResults[0].result = ResultConnectTimedOut;
  ClientState.HeldResults[1].result = StatusSet;
  ClientState.HeldResultCount = 2;
  Start();
  EXPECT_EQ(ClientState.HeldResultCount, 0);
  EXPECT_EQ(Logbook(), "");  // logged from the message loop, once the frame is there
  Pump();
  // With time stamps the newer line stands on top.
  const std::string logbook = Logbook();
  EXPECT_EQ(LineCount(logbook), 2) << logbook;
  const std::size_t set = logbook.find("home.example.test set to ---.\r\n");
  const std::size_t timed_out = logbook.find("Connect to localhost timed out.\r\n");
  ASSERT_NE(set, std::string::npos) << logbook;
  ASSERT_NE(timed_out, std::string::npos) << logbook;
  EXPECT_LT(set, timed_out) << logbook;
  EXPECT_EQ(ItemText(kStatusPage, kStateField), "Active");
  EXPECT_EQ(FrameIcon(), kActiveIcon);
}

// The worker's failing call ran on its own thread: the line names the error
// number that the post carries, not whatever this thread's errno holds.
TEST_F(StatusPagePost, result_logs_the_error_text_of_the_number_it_carries) {
  struct Case {
    UpdateResult result;
    int error_number;
    const char *line;
  } cases[] = {
      {ResultConnectFailed, ECONNREFUSED, "Can't connect to localhost (Connection refused).\r\n"},
      {ResultReadFailed, ECONNRESET, "Read from localhost failed (Connection reset by peer).\r\n"},
      {ResultWriteFailed, EPIPE, "Write to localhost failed (Broken pipe).\r\n"},
  };
  Start();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(WinPostMsg(ClientState.hwndStatusPage, WM_USER, MPFROM2SHORT(1, c.error_number),
                           static_cast<MPARAM>(c.result)));
    errno = EAGAIN;
    Pump();
    EXPECT_NE(Logbook().find(c.line), std::string::npos) << Logbook();
  }
}

TEST_F(StatusPagePost, held_results_keep_the_error_numbers_they_carry) {
  ClientState.HeldResults[0].result = ResultConnectFailed;
  ClientState.HeldResults[0].error_number = ECONNREFUSED;
  ClientState.HeldResultCount = 1;
  Start();
  errno = EAGAIN;
  Pump();
  EXPECT_NE(Logbook().find("Can't connect to localhost (Connection refused).\r\n"), std::string::npos) << Logbook();
}

// The worker's side of the race at the page's creation: the moment the page
// first shows an address, a worker thread finds one and posts the refresh, as
// the worker does, only to a page whose handle is set.
std::thread::id ui_thread_;
// Makes the worker run once per test: later text changes of the same field find it set and return
// at once.
bool worker_posted_ = false;

void WorkerFindsAnAddress() {
  StateLockGuard hold;
  CopyText(ClientState.CurrentAddress, "192.0.2.55");
}

// The handle is copied under the state lock and the message is posted after the lock is released.
// While the handle is still 0 nothing is posted, and the page has to find the address by itself.
void WorkerPostsTheRefresh() {
  HWND page;
  {
    StateLockGuard hold;
    page = ClientState.hwndStatusPage;
  }
  if (page != 0) WinPostMsg(page, WM_USER, 0, 0);
}

// Called for changes to any window, so it narrows them down: a text change, on the UI thread, in
// the address field, whose parent is the Status page. The parent is checked because a field's id
// alone does not say which page it is on.
void RaceChanged(HWND hwnd, DisplayChange change) {
  if (change != DisplayChange::kText || worker_posted_ || std::this_thread::get_id() != ui_thread_) return;
  WindowInfo field, page;
  if (!QueryWindowInfo(hwnd, &field) || field.id != kAddressField) return;
  if (!QueryWindowInfo(field.parent, &page) || page.id != kStatusPage) return;
  worker_posted_ = true;
  std::thread worker([] {
    WorkerFindsAnAddress();
    WorkerPostsTheRefresh();
  });
  // Waiting here fixes the order of the race: the address is stored, and the post made or skipped,
  // before the page's creation goes on. The worker takes the state lock, so this join would never
  // return if the UI thread held the lock while setting the text.
  worker.join();
}

bool RaceStart(const PmCoreInterface *) { return true; }
void RaceWait() {}
// Answers at once, so no message box can hold up the test.
ULONG RaceMessageBox(HWND, PCSZ, PCSZ, ULONG, ULONG) { return MBID_CANCEL; }
void RaceStop() {}
// A display with nothing behind it; RaceChanged is the one entry that does any work.
const PmDisplayModule kRaceDisplay{kDisplayInterfaceVersion, RaceStart, RaceChanged, RaceWait,
                                   RaceMessageBox,           RaceStop};

// Whichever way the race falls, the new address must show. Either the page's handle was set in
// time and the refresh arrives, or the page reads the address after setting its handle.
TEST_F(StatusPagePost, address_found_while_the_page_is_being_created_is_shown) {
  ui_thread_ = std::this_thread::get_id();
  worker_posted_ = false;
  Start(DefaultProfile(), StartMode::kNormal, &kRaceDisplay);
  // Without this the test could pass although the hook never matched the address field and no race
  // took place.
  ASSERT_TRUE(worker_posted_);
  Pump();
  EXPECT_EQ(ItemText(kStatusPage, kAddressField), "192.0.2.55");
  EXPECT_EQ(ItemText(kStatusPage, kStateField), "Wait");
  EXPECT_EQ(Logbook(), "");
}

// A passing fault that the worker tries again: its line, then the line that
// says when, both under one stamp; the state and icon as for any failure. A
// held one keeps its next try.
TEST_F(StatusPagePost, a_retried_result_says_when_the_next_try_is) {
  ClientState.HeldResults[0].result = ResultConnectTimedOut;
  ClientState.HeldResults[0].retry_minutes = 2;
  ClientState.HeldResultCount = 1;
  DATETIME at{};
  at.hours = 23;
  at.minutes = 59;
  at.seconds = 30;
  SetTestDateTime(&at);
  Start();
  Pump();
  Post(kStatusRetriedResult, ResultReadTimedOut);
  Post(kStatusNextTry, 4);
  SetTestDateTime(nullptr);
  EXPECT_EQ(Logbook(),
            "23:59:30 Next try at 00:03:30.\r\n"
            "23:59:30 Read timed out talking to localhost.\r\n"
            "23:59:30 Next try at 00:01:30.\r\n"
            "23:59:30 Connect to localhost timed out.\r\n")
      << Logbook();
  EXPECT_EQ(ItemText(kStatusPage, kStateField), "Not Set");
  EXPECT_EQ(FrameIcon(), kNotSetIcon);
}

TEST_F(StatusPagePost, result_sets_state_word_and_icon_by_its_flag) {
  struct Case {
    UpdateResult result;
    const char *state;
    ULONG icon;
  } cases[] = {
      {StatusSet, "Active", kActiveIcon},
      {StatusBadPassword, "Not Set", kNotSetIcon},
      {StatusGroupAlreadySet, "Active", kActiveIcon},
      {ResultConnectFailed, "Not Set", kNotSetIcon},
      {StatusAlreadySet, "Active", kActiveIcon},
      {5, "Not Set", kNotSetIcon},
  };
  Start();
  int lines = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.result);
    Post(1, c.result);
    EXPECT_EQ(ItemText(kStatusPage, kStateField), c.state);
    EXPECT_EQ(FrameIcon(), c.icon);
    EXPECT_EQ(LineCount(Logbook()), ++lines);
    // The tray says it too, with the name and the address.
    FrameInfo frame;
    ASSERT_TRUE(QueryFrame(ClientState.hwndFrame, &frame));
    EXPECT_EQ(frame.tray_text, std::string(c.state) + "\n" + ItemText(kStatusPage, kNameField) + "\n" +
                                   ItemText(kStatusPage, kAddressField));
  }
  // A negative result comes back with its sign.
  EXPECT_NE(Logbook().find("Can't connect to localhost"), std::string::npos) << Logbook();
}

// A failed background check stops background updating: the desktop tells
// it once, with the logbook's newest line, and again only after a success
// let it run; not while Repeat all is off, not headless.
TEST_F(StatusPagePost, a_stop_of_background_updating_is_told_once) {
  Start(DefaultProfile("Daemon=Y\n"), StartMode::kNormal, RecordingDisplay());
  struct Step {
    UpdateResult result;
    int daemon;
    std::size_t told;  // notifications so far
  } steps[] = {
      {ResultConnectTimedOut, 1, 1},
      {StatusBadPassword, 1, 1},  // stopped already: once
      {StatusSet, 1, 1},          // running again
      {StatusBadPassword, 1, 2},  // stopped again: told again
      {StatusAlreadySet, 0, 2},
      {ResultConnectTimedOut, 0, 2},  // Repeat all off: nothing stops
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.result);
    ClientState.Daemon = s.daemon;
    Post(1, s.result);
    ASSERT_EQ(ShownNotifications().size(), s.told);
  }
  const std::string logbook = Logbook();
  const ShownNotification &first = ShownNotifications()[0];
  EXPECT_EQ(first.frame, frame_);
  EXPECT_EQ(first.title, "Ovinta Client");
  EXPECT_NE(first.text.find("Connect to localhost timed out."), std::string::npos) << first.text;
  EXPECT_EQ(first.text.find('\r'), std::string::npos);
  const ShownNotification &second = ShownNotifications()[1];
  EXPECT_NE(second.text.find("Incorrect password for alice"), std::string::npos) << second.text;
  EXPECT_NE(logbook.find(second.text), std::string::npos) << "the text is the logbook's line";
}

// The same first step as in the test above, but without the recording display. The direct call at
// the end shows that WinNotifyUser itself reports false then.
TEST_F(StatusPagePost, headless_no_stop_is_told) {
  Start(DefaultProfile("Daemon=Y\n"));
  Post(1, ResultConnectTimedOut);
  EXPECT_TRUE(ShownNotifications().empty());
  EXPECT_FALSE(WinNotifyUser(frame_, "title", "text"));
}

// Only an mp1 of 1 stands for a result among the values tried. mp2 holds a failure each time, so a
// page that read it anyway would turn to "Not Set" and log a line.
TEST_F(StatusPagePost, refresh_without_a_result_leaves_state_and_icon) {
  Start();
  Post(1, StatusSet);
  ASSERT_EQ(FrameIcon(), kActiveIcon);
  const std::string logbook = Logbook();
  for (LONG mp1 : {0, 2, -1}) {
    SCOPED_TRACE(mp1);
    CopyText(ClientState.CurrentAddress, "192.0.2.77");
    // Writes "#" into the fields, so that a refresh can be told from a page that was left alone.
    MarkStatusPage();
    Post(mp1, StatusBadPassword);
    EXPECT_TRUE(StatusRefreshed());
    EXPECT_EQ(ItemText(kStatusPage, kAddressField), "192.0.2.77");
    EXPECT_EQ(ItemText(kStatusPage, kStateField), "Active");
    EXPECT_EQ(FrameIcon(), kActiveIcon);
    EXPECT_EQ(Logbook(), logbook);
  }
}

// The cases run in this order because the frame is never restored: once minimised it stays so for
// the rest of the loop.
TEST_F(StatusPagePost, icon_of_a_minimised_frame_is_repainted_at_once) {
  Start(DefaultProfile(), StartMode::kNormal, RecordingDisplay());
  struct Case {
    const char *label;
    bool minimised;
    UpdateResult result;
    ULONG icon;
  } cases[] = {
      {"normal_success", false, StatusSet, kActiveIcon},
      {"minimised_failure", true, StatusBadPassword, kNotSetIcon},
      {"minimised_success", true, StatusSet, kActiveIcon},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    if (c.minimised) {
      ASSERT_TRUE(InputMinimize(frame_));
    }
    // Cleared after minimising, so that repaints caused by the minimising itself are not counted.
    DisplayEvents().clear();
    Post(1, c.result);
    EXPECT_EQ(FrameIcon(), c.icon);
    bool icon_seen = false, repaint_after_icon = false;
    for (const DisplayEvent &e : DisplayEvents()) {
      if (e.hwnd != frame_) continue;
      if (e.change == DisplayChange::kIcon) icon_seen = true;
      // A repaint counts only after the icon has changed; one before it would still have drawn the
      // old icon.
      if (e.change == DisplayChange::kRepaint && icon_seen) repaint_after_icon = true;
    }
    EXPECT_TRUE(icon_seen);
    // Works both ways: a minimised frame must be repainted, and a normal one must not.
    EXPECT_EQ(repaint_after_icon, c.minimised);
  }
}

// ---- Both addresses ------------------------------------------------------

constexpr char kAddress[] = "192.0.2.10";
constexpr char kAddress6[] = "2001:db8:1::10";

/// A control's place on its page.
struct Place {
  ULONG id;
  LONG x, y, cx, cy;
  bool operator==(const Place &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Place &p) {
  return out << p.id << " at " << p.x << "," << p.y << " " << p.cx << "x" << p.cy;
}

class StatusPageAddresses : public UiTest {
 protected:
  /// Sets what a check found and the settings, and refreshes the page as
  /// the worker's post does.
  void Refresh(const char *provider, std::int32_t ipv6_mode, const char *address6 = kAddress6) {
    {
      StateLockGuard hold;
      CopyText(ClientState.Provider, provider);
      ClientState.Ipv6Mode = ipv6_mode;
      CopyText(ClientState.CurrentAddress, kAddress);
      CopyText(ClientState.CurrentAddress6, address6);
    }
    ASSERT_TRUE(WinPostMsg(ClientState.hwndStatusPage, WM_USER, 0, 0));
    Pump();
  }

  std::vector<Place> Places() const {
    std::vector<Place> places;
    for (HWND child : QueryChildren(Page(kStatusPage))) {
      WindowInfo info{};
      if (QueryWindowInfo(child, &info)) places.push_back({info.id, info.x, info.y, info.cx, info.cy});
    }
    return places;
  }

  Place PlaceOf(ULONG id) const {
    WindowInfo info{};
    EXPECT_TRUE(QueryWindowInfo(Item(kStatusPage, id), &info)) << id;
    return {id, info.x, info.y, info.cx, info.cy};
  }

  /// The ids the Tab key reaches from the name field on, up to the logbook.
  std::vector<ULONG> TabOrder() {
    PickTab(kStatusPage);
    EXPECT_TRUE(InputFocus(Item(kStatusPage, kNameField)));
    std::vector<ULONG> order{kNameField};
    while (order.back() != kLogbook && order.size() < 8) {
      EXPECT_TRUE(InputKey(AF_VIRTUALKEY, VK_TAB));
      WindowInfo info{};
      if (!QueryWindowInfo(WinQueryFocus(HWND_DESKTOP), &info)) break;
      order.push_back(info.id);
    }
    return order;
  }
};

struct AddressRowsCase {
  const char *label;
  const char *profile;  // lines added to the default profile
  bool ipv6_row;        // the IPv6 address's row is there
  bool wide;            // the value fields are widened for an IPv6 address
  const char *address;  // what the address field shows
};

class StatusPageAddressRows : public StatusPageAddresses, public ::testing::WithParamInterface<AddressRowsCase> {};

TEST_P(StatusPageAddressRows, show_the_addresses_the_settings_update) {
  const AddressRowsCase &c = GetParam();
  Start(DefaultProfile(c.profile));
  const Place built_state = PlaceOf(kStateField);
  {
    StateLockGuard hold;
    CopyText(ClientState.CurrentAddress, kAddress);
    CopyText(ClientState.CurrentAddress6, kAddress6);
  }
  ASSERT_TRUE(WinPostMsg(ClientState.hwndStatusPage, WM_USER, 0, 0));
  Pump();
  EXPECT_EQ(ItemText(kStatusPage, kAddressField), c.address);
  ASSERT_EQ(Item(kStatusPage, kAddress6Field) != 0, c.ipv6_row);
  EXPECT_EQ(Item(kStatusPage, kAddress6Label) != 0, c.ipv6_row);
  if (c.ipv6_row) {
    EXPECT_EQ(ItemText(kStatusPage, kAddress6Label), "and IPv6:");
    EXPECT_EQ(ItemText(kStatusPage, kAddress6Field), kAddress6);
  }
  // The page was built for the settings: the refresh moved nothing, and the
  // fields are wide for an IPv6 address.
  EXPECT_EQ(PlaceOf(kStateField), built_state);
  for (ULONG id : {kNameField, kAddressField, kStateField}) {
    POINTL size{PlaceOf(id).cx, 0};
    ASSERT_TRUE(WinMapDlgPoints(Page(kStatusPage), &size, 1, FALSE));
    EXPECT_EQ(size.x, c.wide ? 190 : 140) << id;
  }
}

INSTANTIATE_TEST_SUITE_P(
    StatusPageAddressRows, StatusPageAddressRows,
    ::testing::Values(AddressRowsCase{"own_service_ignores_ipv6", "IPv6=Y\n", false, false, kAddress},
                      AddressRowsCase{"provider_ipv4_only", "Provider=dyn\n", false, false, kAddress},
                      AddressRowsCase{"provider_ipv6_off", "Provider=dyn\nIPv6=N\n", false, false, kAddress},
                      AddressRowsCase{"provider_both", "Provider=dyn\nIPv6=Y\n", true, true, kAddress},
                      AddressRowsCase{"provider_ipv6_alone", "Provider=dyn\nIPv6=only\n", false, true, kAddress6}),
    [](const auto &p) { return std::string(p.param.label); });

// The IPv6 row comes below the address row, the rows below it move down by
// one row inside the grown group box, the logbook gives up that room, the
// fields grow to the right for the longer address, and the Tab key reaches
// the row in its place; without an IPv6 address the page is
// again exactly as the template built it.
TEST_F(StatusPageAddresses, ipv6_row_comes_and_goes_with_the_settings) {
  Start(DefaultProfile("Provider=dyn\n"));
  // On top, at the size the notebook gives it.
  const std::vector<ULONG> ipv4_tabs = TabOrder();
  const std::vector<Place> ipv4_only = Places();
  EXPECT_EQ(ipv4_tabs, (std::vector<ULONG>{kNameField, kAddressField, kStateField, kLogbook}));
  const Place name = PlaceOf(kNameField), address = PlaceOf(kAddressField), state = PlaceOf(kStateField);
  const Place box = PlaceOf(kStatusGroupBox), logbook = PlaceOf(kLogbook), logbook_label = PlaceOf(kLogbookLabel);
  const Place state_label = PlaceOf(kStateLabel);
  const LONG row = address.y - state.y;
  ASSERT_EQ(name.y - address.y, row);

  Refresh("dyn", kIpv6Both, "");
  ASSERT_NE(Item(kStatusPage, kAddress6Field), 0u);
  EXPECT_EQ(ItemText(kStatusPage, kAddress6Field), "---") << "no IPv6 address found yet";
  Refresh("dyn", kIpv6Both);
  EXPECT_EQ(ItemText(kStatusPage, kAddress6Field), kAddress6);
  EXPECT_EQ(ItemText(kStatusPage, kAddressField), kAddress);
  // The fields, the box and the logbook grow to the right, all by as much.
  const LONG wider = PlaceOf(kAddressField).cx - address.cx;
  EXPECT_GT(wider, 0);
  EXPECT_EQ(PlaceOf(kNameField), (Place{kNameField, name.x, name.y, name.cx + wider, name.cy}));
  EXPECT_EQ(PlaceOf(kAddressField), (Place{kAddressField, address.x, address.y, address.cx + wider, address.cy}));
  EXPECT_EQ(PlaceOf(kAddress6Field), (Place{kAddress6Field, state.x, state.y, state.cx + wider, state.cy}));
  EXPECT_EQ(PlaceOf(kAddress6Label),
            (Place{kAddress6Label, state_label.x, state_label.y, state_label.cx, state_label.cy}));
  EXPECT_EQ(PlaceOf(kStateField), (Place{kStateField, state.x, state.y - row, state.cx + wider, state.cy}));
  EXPECT_EQ(PlaceOf(kStateLabel),
            (Place{kStateLabel, state_label.x, state_label.y - row, state_label.cx, state_label.cy}));
  EXPECT_EQ(PlaceOf(kStatusGroupBox), (Place{kStatusGroupBox, box.x, box.y - row, box.cx + wider, box.cy + row}));
  EXPECT_EQ(PlaceOf(kLogbookLabel),
            (Place{kLogbookLabel, logbook_label.x, logbook_label.y - row, logbook_label.cx, logbook_label.cy}));
  EXPECT_EQ(PlaceOf(kLogbook), (Place{kLogbook, logbook.x, logbook.y, logbook.cx + wider, logbook.cy - row}));
  EXPECT_GE(PlaceOf(kLogbookLabel).y, logbook.y + logbook.cy - row) << "the logbook's label stands on it";
  EXPECT_EQ(TabOrder(), (std::vector<ULONG>{kNameField, kAddressField, kAddress6Field, kStateField, kLogbook}));
  // A second refresh changes nothing.
  const std::vector<Place> both = Places();
  Refresh("dyn", kIpv6Both);
  EXPECT_EQ(Places(), both);

  // The IPv6 address alone: in the address row, the page as built but wider.
  Refresh("dyn", kIpv6Only);
  EXPECT_EQ(Item(kStatusPage, kAddress6Field), 0u);
  EXPECT_EQ(ItemText(kStatusPage, kAddressField), kAddress6);
  for (Place p : ipv4_only) {
    if (p.id == kNameField || p.id == kAddressField || p.id == kStateField || p.id == kStatusGroupBox ||
        p.id == kLogbook) {
      p.cx += wider;
    }
    EXPECT_EQ(PlaceOf(p.id), p);
  }

  Refresh("dyn", kIpv6Both);
  Refresh("", kIpv6Both);
  EXPECT_EQ(Places(), ipv4_only) << "our own service shows the IPv4 address alone";
  EXPECT_EQ(ItemText(kStatusPage, kAddressField), kAddress);
  EXPECT_EQ(TabOrder(), ipv4_tabs);
  Refresh("dyn", kIpv6Only);
  Refresh("dyn", kIpv6Off);
  EXPECT_EQ(Places(), ipv4_only);
}

// The rule the Update button and SIGUSR1 share: nothing to send while no
// address that the update would carry is known.
TEST(StatusPageNoAddress, only_an_address_the_update_carries_counts) {
  const struct {
    const char *provider;
    std::int32_t mode;
    const char *address;
    const char *address6;
    bool nothing;
  } cases[] = {
      {"", kIpv6Off, "---", "", true},           {"", kIpv6Off, kAddress, "", false},
      {"", kIpv6Both, "---", kAddress6, true},  // our own service sends IPv4 alone
      {"dyn", kIpv6Off, "---", kAddress6, true}, {"dyn", kIpv6Both, "---", "", true},
      {"dyn", kIpv6Both, kAddress, "", false},   {"dyn", kIpv6Both, "---", kAddress6, false},
      {"dyn", kIpv6Only, kAddress, "", true},    {"dyn", kIpv6Only, "---", kAddress6, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.provider) + " " + std::to_string(c.mode) + " " + c.address + " " + c.address6);
    StateLockGuard hold;
    CopyText(ClientState.Provider, c.provider);
    ClientState.Ipv6Mode = c.mode;
    CopyText(ClientState.CurrentAddress, c.address);
    CopyText(ClientState.CurrentAddress6, c.address6);
    EXPECT_EQ(NoAddressToSend(), c.nothing);
  }
  StateLockGuard hold;
  ClientState.Provider[0] = '\0';
  ClientState.Ipv6Mode = kIpv6Off;
  CopyText(ClientState.CurrentAddress, NoAddress);
  ClientState.CurrentAddress6[0] = '\0';
}

// The German page labels the row in German.
TEST_F(StatusPageAddresses, ipv6_row_speaks_the_language_module) {
  Start(DefaultProfile("iCountry=49\nProvider=dyn\nIPv6=Y\n"));
  EXPECT_EQ(ItemText(kStatusPage, kAddress6Label), "und IPv6:");
}

// systemd's status line and the tray name the addresses the page shows.
TEST_F(StatusPageAddresses, service_manager_status_names_both_addresses) {
  NotifyReceiver notify("@kivro-status-page-" + std::to_string(getpid()));
  ASSERT_TRUE(notify.bound());
  env_.push_back(std::make_unique<ScopedEnv>("NOTIFY_SOCKET", notify.name().c_str()));
  ResetServiceManagerForTesting();
  Start(DefaultProfile("Provider=dyn\nIPv6=Y\n"));
  const auto expect_status = [&notify](const std::string &wanted) {
    std::string last;
    for (;;) {
      const std::string message = notify.Next();
      if (message.empty()) break;
      last = message;
      if (message == wanted) return;
    }
    ADD_FAILURE() << "no " << wanted << "; the last was " << last;
  };
  const struct {
    std::int32_t mode;
    const char *status;
  } cases[] = {
      {kIpv6Both, "STATUS=Wait: home.example.test at 192.0.2.10, 2001:db8:1::10"},
      {kIpv6Off, "STATUS=Wait: home.example.test at 192.0.2.10"},
      {kIpv6Only, "STATUS=Wait: home.example.test at 2001:db8:1::10"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.status);
    Refresh("dyn", c.mode);
    expect_status(c.status);
  }
  ResetServiceManagerForTesting();
}

// The start finds no address here, so the button has nothing to send. Only the state word goes
// back to "Wait"; the log, the icon, the last address and the file must stay as they were.
TEST_F(StatusPage, update_without_an_address_stays_waiting_and_saves_nothing) {
  Start(DefaultProfile("LastIP=192.0.2.1\nLastUpdate=1700000000\n"));
  Pump();
  // Show an earlier result, so that the press visibly puts the page back to Wait.
  ASSERT_TRUE(WinPostMsg(ClientState.hwndStatusPage, WM_USER, MPFROMLONG(1), MPFROMLONG(StatusSet)));
  Pump();
  ASSERT_EQ(ItemText(kStatusPage, kStateField), "Active");
  const std::string logbook = Logbook();
  // A change is pending, so a save would have a reason to happen. The flag must still be 1
  // afterwards.
  ClientState.SettingsChanged = 1;
  const std::string profile = ProfileFile();
  struct stat before {};
  ASSERT_EQ(stat(profile_path_.c_str(), &before), 0);

  ASSERT_EQ(TopPage(), kStatusPage);
  ASSERT_TRUE(InputClick(Item(kStatusPage, kUpdateButton)));
  Pump();

  EXPECT_EQ(ItemText(kStatusPage, kStateField), "Wait");
  EXPECT_EQ(Logbook(), logbook);
  EXPECT_EQ(FrameIcon(), kActiveIcon);
  EXPECT_EQ(ClientState.SettingsChanged, 1);
  EXPECT_STREQ(ClientState.LastIP, "192.0.2.1");
  EXPECT_EQ(ProfileFile(), profile);
  struct stat after {};
  ASSERT_EQ(stat(profile_path_.c_str(), &after), 0);
  // Equal contents do not prove that nothing was written. Writing the same text again would move
  // the modification time, and replacing the file by a new one would change the inode.
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// ---- Manual update against the fake service (own network namespace) -------

std::string StatusAnswer(int status) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nstatus=" + std::to_string(status) + "\n";
}

std::string AddressAnswer(const std::string &address) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + address;
}

class StatusPageUpdate : public UiTest {
 protected:
  // The base comes first, since it resets the state and settings that the service and the clock
  // are then set up on.
  void SetUp() override {
    UiTest::SetUp();
    UseTestClock(kClock);
    ASSERT_TRUE(service_.Start()) << service_.Error();
  }
  void TearDown() override {
    // The service stops before the base takes the window down; the base also puts the system clock
    // back.
    service_.Stop();
    UiTest::TearDown();
  }

  /// Starts on the Status page with an address found and a change pending.
  void StartReady(const std::string &extra, const char *current = "192.0.2.10") {
    Start(DefaultProfile("LastIP=192.0.2.1\n" + extra));
    PickTab(kStatusPage);
    CopyText(ClientState.CurrentAddress, current);
    // Pending on purpose: a 0 after the update shows that the settings were saved.
    ClientState.SettingsChanged = 1;
    // A refresh without a result, which brings the new address onto the page and logs nothing.
    ASSERT_TRUE(WinPostMsg(ClientState.hwndStatusPage, WM_USER, 0, 0));
    Pump();
  }

  FakeService service_;
};

// The first fields describe the profile and the service's answer; from state on they hold what
// must be seen afterwards. The port is used twice: the answer is queued on it and the request must
// arrive there.
struct UpdateCase {
  const char *label;
  const char *source_keys;
  int port;
  int status;
  const char *state;
  ULONG icon;
  const char *last_ip;
  LONG last_update;
  const char *line;
};

class StatusPageUpdateResult : public StatusPageUpdate, public ::testing::WithParamInterface<UpdateCase> {};

// The update is finished when Pump returns, so the request, the page, the state and the file can
// all be checked without waiting.
TEST_P(StatusPageUpdateResult, manual_update_logs_sets_state_and_saves) {
  const UpdateCase &c = GetParam();
  service_.Enqueue(c.port, FakeAction::Answer(StatusAnswer(c.status)));
  StartReady(c.source_keys);

  ASSERT_TRUE(InputClick(Item(kStatusPage, kUpdateButton)));
  Pump();

  const std::vector<FakeRequest> requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].port, c.port);
  EXPECT_NE(requests[0].bytes.find("/update.php?"), std::string::npos) << requests[0].bytes;
  EXPECT_NE(requests[0].bytes.find("host=home.example.test"), std::string::npos) << requests[0].bytes;
  EXPECT_NE(requests[0].bytes.find("ip=192.0.2.10"), std::string::npos) << requests[0].bytes;

  EXPECT_EQ(ItemText(kStatusPage, kStateField), c.state);
  EXPECT_EQ(FrameIcon(), c.icon);
  EXPECT_STREQ(ClientState.LastIP, c.last_ip);
  EXPECT_EQ(ClientState.LastUpdate, c.last_update);
  // Cleared after a refused update too: the settings are saved whatever the service answers.
  EXPECT_EQ(ClientState.SettingsChanged, 0);
  EXPECT_NE(Logbook().find(c.line), std::string::npos) << Logbook();
  EXPECT_EQ(LineCount(Logbook()), 1);
  // Saved with the update.
  EXPECT_EQ(ProfileValue("LastIP"), c.last_ip);
  EXPECT_EQ(ProfileValue("LastUpdate"), std::to_string(c.last_update));
}

// The default profile has Nat=Y and Proxy=N and goes to port 80. Only the proxy setting moves the
// request to 8245; with both off it is port 80 again. A bad password keeps the old address and a
// time of 0, and both still reach the file.
INSTANTIATE_TEST_SUITE_P(
    StatusPageUpdate, StatusPageUpdateResult,
    ::testing::Values(UpdateCase{"nat_set", "", 80, 1, "Active", kActiveIcon, "192.0.2.10", static_cast<LONG>(kClock),
                                 "home.example.test set to 192.0.2.10."},
                      UpdateCase{"proxy_set_on_8245", "Proxy=Y\n", 8245, 1, "Active", kActiveIcon, "192.0.2.10",
                                 static_cast<LONG>(kClock), "home.example.test set to 192.0.2.10."},
                      UpdateCase{"local_goes_to_80", "Nat=N\n", 80, 1, "Active", kActiveIcon, "192.0.2.10",
                                 static_cast<LONG>(kClock), "home.example.test set to 192.0.2.10."},
                      UpdateCase{"bad_password_keeps_last_ip", "", 80, 3, "Not Set", kNotSetIcon, "192.0.2.1", 0,
                                 "Incorrect password for alice while attempting to update home.example.test."}),
    [](const auto &p) { return std::string(p.param.label); });

struct ManualFaultCase {
  const char *label;
  const char *keys;
  bool keeps_last_update;
  bool tried_again;  // "Next try at", and the update still asked for
};

class StatusPageManualFault : public StatusPageUpdate, public ::testing::WithParamInterface<ManualFaultCase> {};

// The network is in the way of an update by hand (the connection is reset).
// With Retry on that stops nothing: LastUpdate stays, and with background
// updating on the update is tried again on the retry schedule. With Retry
// off it stops background updating, as any failure.
TEST_P(StatusPageManualFault, a_passing_fault_stops_background_updating_only_with_retry_off) {
  const ManualFaultCase &c = GetParam();
  service_.Enqueue(80, FakeAction::Reset());
  StartReady(std::string("LastUpdate=1700000000\n") + c.keys);
  ASSERT_TRUE(InputClick(Item(kStatusPage, kUpdateButton)));
  Pump();

  EXPECT_EQ(ItemText(kStatusPage, kStateField), "Not Set");
  EXPECT_EQ(ClientState.LastUpdate, c.keeps_last_update ? 1700000000 : 0);
  EXPECT_EQ(ProfileValue("LastUpdate"), c.keeps_last_update ? "1700000000" : "0");
  EXPECT_STREQ(ClientState.LastIP, "192.0.2.1");
  EXPECT_EQ(ClientState.SettingsChanged, c.tried_again ? 1 : 0);
  EXPECT_EQ(LineCount(Logbook()), c.tried_again ? 2 : 1) << Logbook();
  EXPECT_EQ(Logbook().find("Next try at ") != std::string::npos, c.tried_again) << Logbook();
}

INSTANTIATE_TEST_SUITE_P(StatusPageUpdate, StatusPageManualFault,
                         ::testing::Values(ManualFaultCase{"retry_on", "Daemon=Y\nRetry=Y\n", true, true},
                                           ManualFaultCase{"retry_on_repeat_off", "Daemon=N\nRetry=Y\n", true, false},
                                           ManualFaultCase{"retry_off", "Daemon=Y\nRetry=N\n", false, false}),
                         [](const auto &p) { return std::string(p.param.label); });

// A first start (no success yet) whose update by hand meets an outage: the
// worker tries it again after the retry's pause, the service is back, and
// the name is set; background updating runs from then on.
TEST_F(StatusPageUpdate, a_manual_update_met_by_an_outage_is_made_by_the_retry_when_the_service_is_back) {
  service_.Enqueue(80, FakeAction::Reset());
  StartReady("Daemon=Y\nRetry=Y\nLastIP=192.0.2.10\n");
  ResetUpdateWorkerForTesting();
  ASSERT_TRUE(InputClick(Item(kStatusPage, kUpdateButton)));
  Pump();
  ASSERT_NE(Logbook().find("Next try at "), std::string::npos) << Logbook();
  EXPECT_EQ(ClientState.LastUpdate, 0);

  AdvanceTestClock(30);
  UpdateWorkerWakeUp();
  EXPECT_EQ(service_.Requests().size(), 1u) << "tried before the pause ended";

  // The check's queries, then the update: the address is the one last
  // registered, and still the update goes out, as asked for by hand.
  service_.SetDefault(8245, FakeAction::Answer(AddressAnswer("198.51.100.8")));
  service_.Enqueue(80, FakeAction::Answer(AddressAnswer("192.0.2.10")));
  service_.Enqueue(80, FakeAction::Answer(StatusAnswer(1)));
  AdvanceTestClock(30);
  UpdateWorkerWakeUp();
  Pump();
  EXPECT_NE(Logbook().find("home.example.test set to 192.0.2.10."), std::string::npos) << Logbook();
  EXPECT_EQ(ItemText(kStatusPage, kStateField), "Active");
  EXPECT_EQ(ClientState.LastUpdate, static_cast<LONG>(kClock + 60));
}

TEST_F(StatusPageUpdate, success_with_an_unreadable_clock_keeps_the_address_without_a_time) {
  service_.Enqueue(80, FakeAction::Answer(StatusAnswer(1)));
  StartReady("");
  // Switched on only after the start, so the failure meets nothing but the update.
  SetTestClockFails(true);
  ASSERT_TRUE(InputClick(Item(kStatusPage, kUpdateButton)));
  Pump();
  SetTestClockFails(false);
  EXPECT_EQ(ItemText(kStatusPage, kStateField), "Active");
  EXPECT_STREQ(ClientState.LastIP, "192.0.2.10");
  // The time stays at the profile's 0 while the address is kept, so a success is not lost for want
  // of a clock.
  EXPECT_EQ(ClientState.LastUpdate, 0);
}

// The default Hostname and Domain are still set, but the group wins in the request as it does on
// the page. Status 11 counts as a success here.
TEST_F(StatusPageUpdate, update_sends_the_name_as_the_page_shows_it) {
  service_.Enqueue(80, FakeAction::Answer(StatusAnswer(11)));
  StartReady("Group=fleet\n");
  ASSERT_TRUE(InputClick(Item(kStatusPage, kUpdateButton)));
  Pump();
  const std::vector<FakeRequest> requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].bytes.find("groupname=fleet"), std::string::npos) << requests[0].bytes;
  EXPECT_NE(Logbook().find("fleet set to 192.0.2.10."), std::string::npos) << Logbook();
  EXPECT_EQ(ItemText(kStatusPage, kStateField), "Active");
}

// The fields show a name and an address from outside as the logbook does,
// control characters and bidirectional controls escaped; the update still
// sends the name itself.
TEST_F(StatusPageUpdate, fields_show_outside_text_escaped_as_the_logbook_and_the_update_sends_it_whole) {
  service_.Enqueue(80, FakeAction::Answer(StatusAnswer(1)));
  StartReady("", "1.2\x1b[8m\r");
  const char *const raw_name =
      "\x1b]0;owned\x07\xe2\x80\xae"
      "exe.txt";
  CopyText(ClientState.Hostname, raw_name);
  CopyText(ClientState.Domain, "\xe2\x81\xa6test\xe2\x81\xa9\tx");
  ASSERT_TRUE(WinPostMsg(ClientState.hwndStatusPage, WM_USER, 0, 0));
  Pump();
  const std::string shown_name = "\\x1b]0;owned\\x07\\u202eexe.txt.\\u2066test\\u2069\\tx";
  const std::string shown_address = "1.2\\x1b[8m\\r";
  EXPECT_EQ(ItemText(kStatusPage, kNameField), shown_name);
  EXPECT_EQ(ItemText(kStatusPage, kAddressField), shown_address);

  ASSERT_TRUE(InputClick(Item(kStatusPage, kUpdateButton)));
  Pump();
  const std::vector<FakeRequest> requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].bytes.find("host=%1B%5D0%3Bowned%07%E2%80%AEexe.txt.%E2%81%A6test%E2%81%A9%09x&"),
            std::string::npos)
      << requests[0].bytes;
  const std::string line = " " + shown_name + " set to " + shown_address + ".\r\n";  // behind its time stamp
  EXPECT_EQ(Logbook().substr(Logbook().size() - std::min(Logbook().size(), line.size())), line) << Logbook();
  EXPECT_EQ(ItemText(kStatusPage, kNameField), shown_name);
}

TEST_F(StatusPageUpdate, update_without_an_address_sends_nothing) {
  StartReady("", "---");
  ASSERT_TRUE(InputClick(Item(kStatusPage, kUpdateButton)));
  Pump();
  EXPECT_EQ(service_.Requests().size(), 0u);
  // Stricter than the request count: a connection that was opened and closed without sending
  // anything would show up here.
  EXPECT_EQ(service_.Connections(80) + service_.Connections(8245), 0);
  EXPECT_EQ(ItemText(kStatusPage, kStateField), "Wait");
}

// At a provider with IPv6 on, the Update button has something to send while
// either address it is to send is known: with IPv6 alone the IPv6 address,
// however the IPv4 query went. The provider here refuses the connection:
// the line it logs shows that the update was made, and LastIP never takes
// "---".
struct Ipv6UpdateCase {
  const char *label;
  const char *ipv6;  // the IPv6 key
  const char *address;
  const char *address6;
  bool sent;
};

class StatusPageUpdateIpv6 : public StatusPageUpdate, public ::testing::WithParamInterface<Ipv6UpdateCase> {};

TEST_P(StatusPageUpdateIpv6, waits_only_for_an_address_it_sends) {
  const Ipv6UpdateCase &c = GetParam();
  StartReady(std::string("Provider=custom\nServer=127.0.0.1:9\nTls=N\nIPv6=") + c.ipv6 + "\n", c.address);
  CopyText(ClientState.CurrentAddress6, c.address6);
  const std::string logbook = Logbook();
  ASSERT_TRUE(InputClick(Item(kStatusPage, kUpdateButton)));
  Pump();
  EXPECT_EQ(Logbook() != logbook, c.sent) << Logbook();
  EXPECT_EQ(ItemText(kStatusPage, kStateField), c.sent ? "Not Set" : "Wait");
  EXPECT_STREQ(ClientState.LastIP, "192.0.2.1");
}

INSTANTIATE_TEST_SUITE_P(
    StatusPageUpdateIpv6, StatusPageUpdateIpv6,
    ::testing::Values(Ipv6UpdateCase{"ipv6_alone_without_its_address", "only", "192.0.2.10", "", false},
                      Ipv6UpdateCase{"ipv6_alone_without_the_ipv4_address", "only", "---", kAddress6, true},
                      Ipv6UpdateCase{"both_without_either", "Y", "---", "", false},
                      Ipv6UpdateCase{"both_with_the_ipv6_address_alone", "Y", "---", kAddress6, true}),
    [](const auto &p) { return std::string(p.param.label); });

}  // namespace
