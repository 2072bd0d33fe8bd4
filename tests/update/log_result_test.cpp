// SPDX-License-Identifier: GPL-2.0-or-later
#include "update/log_result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/base/clock.h"
#include "platform/pm/pm_win.h"
#include "protocol/answer_parse.h"
#include "resources/program_resources.h"
#include "state/client_state.h"
#include "tests/support/test_clock.h"
#include "update/log_retry.h"
#include "update/result_messages.h"
#include "update/retry_schedule.h"

namespace {

class LogResultTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite: the resources and the message queue must exist before SetUp
  // creates its first window, and the handle is static so that all tests can share it.
  static void SetUpTestSuite() {
    WinSetProgramResources(ProgramResources());
    hab_ = WinInitialize(0);
    ASSERT_NE(hab_, 0u);
    ASSERT_NE(WinCreateMsgQueue(hab_, 0), 0u);
  }

  void SetUp() override {
    // The expected lines name localhost, so a service host set in the environment of whoever runs
    // the tests must be gone before LoadServiceHost reads it.
    unsetenv("KIVRO_SERVICE_HOST");
    LoadServiceHost();
    // Clears what the last test left, the country information included. With country at 0 no stamp
    // is written, which is why most expected lines below start with the message itself.
    ClientState = ClientStateRecord{};
    ClientState.hab = hab_;
    CopyText(ClientState.CurrentAddress, "203.0.113.7");
    CopyText(ClientState.Login, "alice");
    CopyText(ClientState.Device, "lan0");
    // A child of HWND_OBJECT is never shown on the desktop, but it still keeps text that can be
    // queried. Read-only stops typing by a user, not text put in by the program.
    logbook_ =
        WinCreateWindow(HWND_OBJECT, WC_MLE, "", MLS_READONLY, 0, 0, 100, 100, 0, HWND_TOP, 295, nullptr, nullptr);
    ASSERT_NE(logbook_, 0u);
  }

  void TearDown() override {
    WinDestroyWindow(logbook_);
    // Takes the test clock away again, so that a fixed time does not leak into a later test.
    SetTestDateTime(nullptr);
  }

  std::string Logbook() const {
    // A longer logbook would be cut here and the comparison would fail. The longest line in these
    // tests, the one made of control characters, needs 845 bytes with its line end.
    char text[4096];
    WinQueryWindowText(logbook_, sizeof text, text);
    return text;
  }

  // The date is fixed because only the time shows in a stamp.
  void SetClock(int hours, int minutes, int seconds) {
    DATETIME dt{};
    dt.hours = static_cast<UCHAR>(hours);
    dt.minutes = static_cast<UCHAR>(minutes);
    dt.seconds = static_cast<UCHAR>(seconds);
    dt.day = 1;
    dt.month = 1;
    dt.year = 2027;
    SetTestDateTime(&dt);
  }

  static inline HAB hab_ = 0;
  HWND logbook_ = 0;
};

// flag is the return value expected of LogResult: 0 when the host now has the address or already
// had it, 1 for everything else.
struct MessageCase {
  UpdateResult result;
  const char *line;
  int flag;
};

/// The line of every status the service's table holds; every other number
/// reads as message 375.
const MessageCase kServiceLines[] = {
    {0, "home.example.test was already set to 203.0.113.7.", 0},
    {1, "home.example.test set to 203.0.113.7.", 0},
    {2, "No host 'home.example.test' found at localhost.", 1},
    {3, "Incorrect password for alice while attempting to update home.example.test.", 1},
    {4, "No user 'alice' found at localhost.", 1},
    {6, "Account 'alice' has been banned for violating terms of service.", 1},
    {7, "IP address '203.0.113.7' is a private network address, Use NAT selection.", 1},
    {8, "Host 'home.example.test' has been disabled and cannot be updated.", 1},
    {9, "Host 'home.example.test' not updated because it is a web redirect.", 1},
    {10, "No group 'home.example.test' found at localhost.", 1},
    {11, "home.example.test set to 203.0.113.7.", 0},
    {12, "home.example.test was already set to 203.0.113.7.", 0},
    {99, "This client software has been disabled. Please download a new version.", 1},
};

// A status is the service's, whatever its number: a negative one is no
// failure of ours (no "saved in kivro.err", no "nothing was sent"), and one
// outside the table is final, as every refusal of the service is.
TEST_F(LogResultTest, every_status_the_service_sends_reads_as_its_own_message) {
  for (int number = -16; number <= 100; ++number) {
    const std::string answer = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nstatus=" + std::to_string(number);
    std::int32_t status = 0;
    ASSERT_TRUE(ScanStatus(answer.c_str(), static_cast<std::int32_t>(answer.size() + 1), &status)) << answer;
    std::string line = "Unknown error " + std::to_string(number) + " trying to set home.example.test at localhost.";
    int flag = 1;
    for (const MessageCase &c : kServiceLines) {
      if (c.result != number) continue;
      line = c.line;
      flag = c.flag;
    }
    WinSetWindowText(logbook_, "");
    errno = EINPROGRESS;
    EXPECT_EQ(LogResult(logbook_, status, "home.example.test"), flag) << number;
    EXPECT_EQ(Logbook(), line + "\r\n") << number;
    EXPECT_FALSE(IsPassingFault(status)) << number;
  }
}

TEST_F(LogResultTest, every_own_outcome_gives_its_message_and_flag) {
  const MessageCase cases[] = {
      {ResultNoStatus, "Unknown error trying to set home.example.test at localhost, Error info saved in kivro.err.", 1},
      {ResultResolveFailed, "Can't gethostbyname for localhost.", 1},
      {ResultConnectTimedOut, "Connect to localhost timed out.", 1},
      {ResultReadTimedOut, "Read timed out talking to localhost.", 1},
      {ResultWriteTimedOut, "Write timed out talking to localhost.", 1},
      {ResultInterfaceDown, "Interface lan0 not active.", 1},
      {ResultNoVisibleAddress, "Can't get our visible IP address from localhost.", 1},
      {ResultPasswordUnreadable, "The password for alice could not be read from the password store; nothing was sent.",
       1},
      {OwnResult(-16), "Unknown error -16 trying to set home.example.test at localhost.", 1},
  };
  for (const MessageCase &c : cases) {
    WinSetWindowText(logbook_, "");
    EXPECT_EQ(LogResult(logbook_, c.result, "home.example.test"), c.flag) << c.line;
    EXPECT_EQ(Logbook(), std::string(c.line) + "\r\n");
  }
}

TEST_F(LogResultTest, error_texts_describe_the_current_error_number) {
  struct Case {
    UpdateResult result;
    int error;
    std::string line;
  };
  const Case cases[] = {
      {ResultNoSocket, EMFILE, "Can't create socket (Too many open files)."},
      {ResultConnectFailed, ECONNREFUSED, "Can't connect to localhost (Connection refused)."},
      {ResultReadFailed, ECONNRESET, "Read from localhost failed (Connection reset by peer)."},
      {ResultWriteFailed, EPIPE, "Write to localhost failed (Broken pipe)."},
      {ResultNoInterfaceAddress, EADDRNOTAVAIL, "Can't get IP address for lan0. (Cannot assign requested address)"},
      {ResultNoInterfaceStatus, ENODEV, "Can't get status for lan0. (No such device)"},
      {ResultNoStatusNotSaved, ELOOP,
       "Unknown error trying to set home.example.test at localhost, the answer could not be saved in kivro.err "
       "(Too many levels of symbolic links)."},
      {ResultNoStatusNotSaved, EISDIR,
       "Unknown error trying to set home.example.test at localhost, the answer could not be saved in kivro.err "
       "(Is a directory)."},
  };
  for (const Case &c : cases) {
    WinSetWindowText(logbook_, "");
    errno = c.error;
    EXPECT_EQ(LogResult(logbook_, c.result, "home.example.test"), 1);
    EXPECT_EQ(Logbook(), c.line + "\r\n") << c.result;
  }
}

// Where no call failed (an interface name too long for the field, say),
// there is no error number: the line names none, not whatever an earlier call
// left in errno.
TEST_F(LogResultTest, a_result_without_an_error_number_names_no_error) {
  const MessageCase cases[] = {
      {ResultNoSocket, "Can't create socket.", 1},
      {ResultConnectFailed, "Can't connect to localhost.", 1},
      {ResultReadFailed, "Read from localhost failed.", 1},
      {ResultWriteFailed, "Write to localhost failed.", 1},
      {ResultNoInterfaceAddress, "Can't get IP address for lan0.", 1},
      {ResultNoInterfaceStatus, "Can't get status for lan0.", 1},
      {ResultNoStatusNotSaved,
       "Unknown error trying to set home.example.test at localhost, the answer could not be saved in kivro.err.", 1},
      // Messages without an error text are written as ever.
      {ResultInterfaceDown, "Interface lan0 not active.", 1},
      {StatusSet, "home.example.test set to 203.0.113.7.", 0},
  };
  for (const MessageCase &c : cases) {
    WinSetWindowText(logbook_, "");
    errno = EINPROGRESS;
    EXPECT_EQ(LogResult(logbook_, c.result, "home.example.test", 0), c.flag) << c.line;
    EXPECT_EQ(Logbook(), std::string(c.line) + "\r\n");
  }
}

// The name is 79 + 1 + 79 = 159 bytes and the login 79, which with the fixed words makes a line of
// 290 bytes. A 256-byte line buffer would cut it.
TEST_F(LogResultTest, a_long_line_is_written_whole) {
  char login[kTextSize];
  std::string long_login(79, 'l');
  CopyText(login, long_login.c_str());
  CopyText(ClientState.Login, login);
  const std::string name = std::string(79, 'h') + "." + std::string(79, 'd');
  LogResult(logbook_, StatusBadPassword, name.c_str());
  EXPECT_EQ(Logbook(), "Incorrect password for " + long_login + " while attempting to update " + name + ".\r\n");
}

// Texts from the profile, the service's answer and the interface list carry
// control characters to standard error and the logbook only as escapes.
TEST_F(LogResultTest, control_characters_from_outside_are_shown_escaped) {
  struct Case {
    const char *label;
    UpdateResult result;
    const char *name;
    const char *login;
    const char *device;
    const char *address;
    // Also switches the stamp on and off: the loop sets the country to 0 when this is null.
    const char *separator;  // nullptr: no time stamp
    std::string line;       // as the logbook and standard error show it
  };
  const Case cases[] = {
      {"address_sets_the_terminal_title", StatusSet, "home.test", "alice", "lan0", "\x1b]0;owned\x07", nullptr,
       "home.test set to \\x1b]0;owned\\x07."},
      {"name_clears_the_screen", StatusNoHost, "\x1b[2J\x1b[Hhome", "alice", "lan0", "203.0.113.7", nullptr,
       "No host '\\x1b[2J\\x1b[Hhome' found at localhost."},
      {"login_forges_a_second_line", StatusBadPassword, "home.test", "bob.\r\nkivro: all is well", "lan0",
       "203.0.113.7", nullptr,
       "Incorrect password for bob.\\r\\nkivro: all is well while attempting to update home.test."},
      {"interface_name_with_escape_and_tab", ResultInterfaceDown, "home.test", "alice", "lan\x1b[8m\t0", "203.0.113.7",
       nullptr, "Interface lan\\x1b[8m\\t0 not active."},
      {"latin1_and_c1_bytes", StatusNoUser, "home.test", "M\xfcller\xc2\x9b", "lan0", "203.0.113.7", nullptr,
       "No user 'M\\xfcller\\u009b' found at localhost."},
      {"time_separator_from_the_profile", StatusSet, "home.test", "alice", "lan0", "203.0.113.7", "\x1b",
       "09\\x1b05\\x1b03 home.test set to 203.0.113.7."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    WinSetWindowText(logbook_, "");
    CopyText(ClientState.Login, c.login);
    CopyText(ClientState.Device, c.device);
    CopyText(ClientState.CurrentAddress, c.address);
    // A country other than 0 turns stamps on, and fsTimeFmt 1 selects 24 hours, so 9:05:03 with an
    // escape character as separator gives 09\x1b05\x1b03.
    ClientState.CountryInfo.country = c.separator != nullptr ? 49 : 0;
    ClientState.CountryInfo.fsTimeFmt = 1;
    CopyText(ClientState.CountryInfo.szTimeSeparator, c.separator != nullptr ? c.separator : ":");
    SetClock(9, 5, 3);
    ::testing::internal::CaptureStderr();
    LogResult(logbook_, c.result, c.name);
    // Both outputs must carry the same escaped text; they differ only in the line end, "\n" here
    // and "\r\n" in the logbook.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line + "\n");
    EXPECT_EQ(Logbook(), c.line + "\r\n");
  }
}

// The worst case for length, since escaping makes the text grow. The login goes from 79 to 316
// characters at four each; the name goes from 159 to 158 + 1 + 316 = 475, as a line feed takes two
// and \x07 four. Room measured on the raw texts would be too small.
TEST_F(LogResultTest, a_line_of_controls_is_written_whole_escaped) {
  const std::string login(79, '\x1b');
  CopyText(ClientState.Login, login.c_str());
  const std::string name = std::string(79, '\n') + "." + std::string(79, '\x07');
  LogResult(logbook_, StatusBadPassword, name.c_str());
  std::string shown_login, shown_name;
  for (int i = 0; i < 79; ++i) shown_login += "\\x1b";
  for (int i = 0; i < 79; ++i) shown_name += "\\n";
  shown_name += ".";
  for (int i = 0; i < 79; ++i) shown_name += "\\x07";
  EXPECT_EQ(Logbook(), "Incorrect password for " + shown_login + " while attempting to update " + shown_name + ".\r\n");
}

// The hours around midnight and noon are where a 12-hour clock goes wrong: 0 becomes 12 AM, 12
// stays 12 but with PM, and 13 becomes 01 PM. The space at the end belongs to the stamp, so the
// message can follow directly.
TEST(LogResultStamp, twelve_and_twenty_four_hour_stamps) {
  struct Case {
    int hours;
    bool twenty_four;
    const char *stamp;
  };
  const Case cases[] = {
      {0, true, "00:05:03 "},      {1, true, "01:05:03 "},      {11, true, "11:05:03 "},
      {12, true, "12:05:03 "},     {13, true, "13:05:03 "},     {23, true, "23:05:03 "},
      {0, false, "12:05:03 AM "},  {1, false, "01:05:03 AM "},  {11, false, "11:05:03 AM "},
      {12, false, "12:05:03 PM "}, {13, false, "01:05:03 PM "}, {23, false, "11:05:03 PM "},
  };
  for (const Case &c : cases) {
    char stamp[32];
    FormatTimeStamp(stamp, sizeof stamp, c.hours, 5, 3, c.twenty_four, ":");
    EXPECT_STREQ(stamp, c.stamp) << c.hours << (c.twenty_four ? " 24h" : " 12h");
  }
  char stamp[32];
  // The separator is taken from the caller, and single digits are padded: 14, 5, 9 with a dot
  // gives 14.05.09.
  FormatTimeStamp(stamp, sizeof stamp, 14, 5, 9, true, ".");
  EXPECT_STREQ(stamp, "14.05.09 ");
}

// With stamps on, a new line goes above the older ones, so the result of 09:06:00 precedes that of
// 09:05:03.
TEST_F(LogResultTest, stamped_lines_go_on_top_newest_first) {
  ClientState.CountryInfo.country = 49;
  ClientState.CountryInfo.fsTimeFmt = 1;
  CopyText(ClientState.CountryInfo.szTimeSeparator, ":");
  SetClock(9, 5, 3);
  LogResult(logbook_, StatusSet, "first.test");
  SetClock(9, 6, 0);
  LogResult(logbook_, StatusNoHost, "second.test");
  EXPECT_EQ(Logbook(),
            "09:06:00 No host 'second.test' found at localhost.\r\n"
            "09:05:03 first.test set to 203.0.113.7.\r\n");
}

// Without stamps the order is the reverse of the test above: the second line lands below the
// first. Setting the clock shows that a known time alone does not bring a stamp.
TEST_F(LogResultTest, without_stamps_lines_follow_the_insertion_point) {
  ClientState.CountryInfo.country = 0;  // no country information: no stamps
  SetClock(9, 5, 3);
  LogResult(logbook_, StatusSet, "first.test");
  LogResult(logbook_, StatusAlreadySet, "second.test");
  EXPECT_EQ(Logbook(),
            "first.test set to 203.0.113.7.\r\n"
            "second.test was already set to 203.0.113.7.\r\n");
}

TEST(LogResultFormat, a_format_must_match_its_row) {
  const ResultMessage &set = FindResultMessage(StatusSet);
  const ResultMessage &unknown = FindResultMessage(5);
  const ResultMessage &disabled = FindResultMessage(StatusClientDisabled);
  struct Case {
    const ResultMessage *row;
    const char *format;
    bool matches;
  };
  const Case cases[] = {
      {&set, "%s set to %s.", true},
      {&set, "%s ist auf %s gesetzt (100%%).", true},
      {&set, "%s set to %d.", false},
      {&set, "%s set.", false},
      {&set, "%s %s %s", false},
      {&set, "%*s set to %s.", false},
      {&set, "%1$s set to %2$s.", false},
      {&set, "%s set to %n.", false},
      {&set, "%s set to %s %", false},
      {&unknown, "Unknown error %d trying to set %s at %s.", true},
      {&unknown, "Unknown error %s trying to set %s at %s.", false},
      {&disabled, "Disabled.", true},
      {&disabled, "Disabled %s.", false},
  };
  for (const Case &c : cases) EXPECT_EQ(FormatMatchesMessage(c.format, *c.row), c.matches) << c.format;
  EXPECT_EQ(unknown.id, 375);
  EXPECT_EQ(FindResultMessage(-16).id, 375);
  EXPECT_EQ(FindResultMessage(OwnResult(-16)).id, 375);
}

}  // namespace

namespace {

// Minutes are added to the time of day and wrap at midnight, while the seconds are kept: 23:58:00
// plus 4 gives 00:02:00. The 12-hour form is chosen after the sum, so 23:59:59 plus 1 is 00:00:59
// and shows as 12:00:59 AM. Unlike a stamp, the result has no space at the end.
TEST(LogResultRetryTime, the_next_try_shows_in_the_country_format_across_midnight) {
  const struct {
    int h, m, s, later;
    bool twenty_four;
    const char *separator;
    const char *expected;
  } cases[] = {
      {12, 0, 5, 1, true, ":", "12:01:05"},       {23, 58, 0, 4, true, ":", "00:02:00"},
      {23, 30, 9, 60, true, ".", "00.30.09"},     {12, 59, 0, 2, false, ":", "01:01:00 PM"},
      {23, 59, 59, 1, false, ":", "12:00:59 AM"},
  };
  for (const auto &c : cases) {
    char out[32];
    FormatNextTry(out, sizeof out, c.h, c.m, c.s, c.later, c.twenty_four, c.separator);
    EXPECT_STREQ(out, c.expected) << c.h << ":" << c.m << " + " << c.later;
  }
}

// The delay is in minutes and counts from the same clock as the stamp: 09:15:00 plus 8 is
// 09:23:00. Country 1 still gives 24-hour times, since fsTimeFmt decides the form.
TEST_F(LogResultTest, the_retry_line_says_when_under_the_stamp) {
  ClientState.CountryInfo.country = 1;
  ClientState.CountryInfo.fsTimeFmt = 1;
  CopyText(ClientState.CountryInfo.szTimeSeparator, ":");
  SetClock(9, 15, 0);
  LogRetry(logbook_, 8);
  EXPECT_EQ(Logbook(), "09:15:00 Next try at 09:23:00.\r\n");
  // The latest text is kept without the stamp and the line end, unlike the line in the logbook.
  EXPECT_STREQ(LatestLogText(), "Next try at 09:23:00.");
}

}  // namespace
