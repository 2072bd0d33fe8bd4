// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/ui/ui_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/base/clock.h"
#include "platform/net/net.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/window_query.h"
#include "platform/profile/profile.h"
#include "resources/program_resources.h"
#include "state/client_state.h"
#include "state/settings.h"
#include "tests/support/test_clock.h"
#include "tests/support/test_files.h"

namespace {

// Runs the program's window interface inside the test process against a throwaway profile, then
// reads the result back from windows and from the profile file. SetUp prepares folder, environment
// and cleared globals, Start writes the profile and opens the main window, and TearDown undoes
// both in roughly reverse order. The query methods find controls through ClientState's notebook,
// so they need a successful Start first. Display changes and notifications land in two vectors
// shared by the whole process, which SetUp empties for each test.
std::vector<DisplayEvent> display_events_;

bool RecorderStart(const PmCoreInterface *) { return true; }
void RecorderChanged(HWND hwnd, DisplayChange change) { display_events_.push_back({hwnd, change}); }
void RecorderWait() {}
// Answers at once with Cancel, so a message box sent to this display never holds up a test waiting
// for a user.
ULONG RecorderMessageBox(HWND, PCSZ, PCSZ, ULONG, ULONG) { return MBID_CANCEL; }
void RecorderStop() {}
std::vector<ShownNotification> shown_notifications_;
bool RecorderShowNotification(HWND frame, PCSZ title, PCSZ text) {
  shown_notifications_.push_back({frame, title, text});
  return true;
}

const PmDisplayModule kRecordingDisplay{kDisplayInterfaceVersion, RecorderStart, RecorderChanged,         RecorderWait,
                                        RecorderMessageBox,       RecorderStop,  RecorderShowNotification};

}  // namespace

std::vector<DisplayEvent> &DisplayEvents() { return display_events_; }
std::vector<ShownNotification> &ShownNotifications() { return shown_notifications_; }
const PmDisplayModule *RecordingDisplay() { return &kRecordingDisplay; }

// Captures standard output only. The exit status is dropped, and a pipe that can't be opened gives
// the same empty string as a silent command.
std::string CommandOutput(const std::string &command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  return out;
}

std::string KivroProfile(const std::string &lines) { return "[kivro]\n" + lines; }

// Each override line replaces a default in place or, with a new key, is appended.
// "Interval=5\nFoo=1" turns Interval from 3 to 5 where it stands and adds Foo=1 after CY.
std::string DefaultProfile(const std::string &overrides) {
  std::vector<std::pair<std::string, std::string>> keys = {
      {"Login", "alice"}, {"Password", "s3cret"}, {"Hostname", "home"}, {"Domain", "example.test"},
      {"Device", "lo"},   {"Proxy", "N"},         {"Nat", "Y"},         {"Daemon", "N"},
      {"Interval", "3"},  {"LastUpdate", "0"},    {"X", "100"},         {"Y", "50"},
      {"CX", "540"},      {"CY", "520"}};
  std::istringstream in(overrides);
  std::string line;
  while (std::getline(in, line)) {
    // Splitting at the first '=' lets a value contain further ones: "Password=a=b" gives the value
    // "a=b". "Login=" keeps the key with an empty value, while a line without '=' is skipped.
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    bool replaced = false;
    for (auto &[k, v] : keys) {
      if (k == key) {
        v = value;
        replaced = true;
      }
    }
    if (!replaced) keys.emplace_back(key, value);
  }
  std::string lines;
  for (const auto &[k, v] : keys) lines += k + "=" + v + "\n";
  return KivroProfile(lines);
}

void UiTest::SetUp() {
  // The folder comes first because the profile path and the environment values below are built
  // from its path.
  folder_ = std::make_unique<TempFolder>("kivro-ui");
  dir_ = folder_->path();
  profile_path_ = dir_ / "user.ini";
  std::filesystem::create_directories(dir_ / "data");
  env_.emplace_back(std::make_unique<ScopedEnv>("KIVRO_PROFILE", profile_path_.c_str()));
  env_.emplace_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", (dir_ / "data").c_str()));
  env_.emplace_back(std::make_unique<ScopedEnv>("KIVRO_SECRETS", "file"));
  // A time-out the run was given stays; without one a test waits at most 5 s.
  env_.emplace_back(std::make_unique<ScopedEnv>("KIVRO_NET_TIMEOUT"));
  if (getenv("KIVRO_NET_TIMEOUT") == nullptr) setenv("KIVRO_NET_TIMEOUT", "5", 1);
  PrfResetForTesting();
  ResetSettingsForTesting();
  ClientState = ClientStateRecord{};
  LoadServiceHost();
  net::SetBlockingCheck(StateLockHeld);
  WinSetProgramResources(ProgramResources());
  // The recorders are globals that outlive a fixture, so entries from an earlier test would
  // otherwise show up in this one.
  display_events_.clear();
  shown_notifications_.clear();
}

void UiTest::Start(const std::string &profile, StartMode mode, const PmDisplayModule *display) {
  {
    // The inner block closes the stream, which flushes the text to disk before the start-up calls
    // below run.
    std::ofstream out(profile_path_);
    out << profile;
  }
  PrfResetForTesting();
  PmUseDisplayModule(display);
  char help_library[40];
  PrepareClientState(help_library);
  hmq_ = StartWindowSystem();
  ASSERT_NE(hmq_, 0u);
  frame_ = CreateMainWindow(mode, help_library);
  ASSERT_NE(frame_, 0u);
  // Set only once queue and frame exist, since TearDown uses both. It precedes the page checks so
  // that a missing page still gets its window closed.
  started_ = true;
  for (ULONG page : {kUserPage, kHostPage, kStatusPage}) ASSERT_NE(Page(page), 0u) << "page " << page;
}

void UiTest::TearDown() {
  // Messages still queued are handled while the frame exists. The display module is taken away
  // only after the windows are gone.
  if (started_) {
    Pump();
    ::TearDown(frame_, hmq_);
  }
  PmUseDisplayModule(nullptr);
  UseSystemClock();
  net::SetBlockingCheck(nullptr);
  ClientState = ClientStateRecord{};
  PrfResetForTesting();
  ResetSettingsForTesting();
  env_.clear();
  folder_.reset();
}

// Matches the window's own id, not the notebook's page id, which is a separate number held in
// NotebookPageInfo. Returns 0 when the notebook or the page isn't found.
HWND UiTest::Page(ULONG page) const {
  NotebookInfo info;
  if (!QueryNotebook(ClientState.hwndNotebook, &info)) return 0;
  for (const NotebookPageInfo &p : info.pages) {
    WindowInfo window;
    if (QueryWindowInfo(p.window, &window) && window.id == page) return p.window;
  }
  return 0;
}

HWND UiTest::Item(ULONG page, ULONG id) const { return WinWindowFromID(Page(page), id); }

std::string UiTest::Text(HWND hwnd) const {
  char buffer[512];
  // Keeps the result an empty string if the query writes nothing.
  buffer[0] = '\0';
  WinQueryWindowText(hwnd, sizeof buffer, buffer);
  return buffer;
}

bool UiTest::Checked(ULONG page, ULONG id) const {
  // Only state 1 counts as checked; the indeterminate state 2 of a three-state button reads as
  // false.
  return LONGFROMMR(WinSendMsg(Item(page, id), BM_QUERYCHECK, 0, 0)) == 1;
}

bool UiTest::Enabled(ULONG page, ULONG id) const { return WinIsWindowEnabled(Item(page, id)) != FALSE; }

ULONG UiTest::TopPage() const {
  NotebookInfo info;
  if (!QueryNotebook(ClientState.hwndNotebook, &info)) return 0;
  for (const NotebookPageInfo &p : info.pages) {
    WindowInfo window;
    if (p.id == info.top_page && QueryWindowInfo(p.window, &window)) return window.id;
  }
  return 0;
}

void UiTest::PickTab(ULONG page) {
  NotebookInfo info;
  ASSERT_TRUE(QueryNotebook(ClientState.hwndNotebook, &info));
  for (const NotebookPageInfo &p : info.pages) {
    // The window identifies the page, and its notebook id is then what the tab pick needs. TopPage
    // translates back the other way to confirm the switch.
    if (p.window == Page(page)) {
      ASSERT_TRUE(InputPickTab(ClientState.hwndNotebook, p.id));
      ASSERT_EQ(TopPage(), page);
      return;
    }
  }
  FAIL() << "no page " << page;
}

// Translates the icon handle to its resource id, which a test can compare with a constant; 0 means
// no frame, icon or pointer was found.
ULONG UiTest::FrameIcon() const {
  FrameInfo info;
  if (!QueryFrame(frame_, &info) || info.icon == 0) return 0;
  const PointerResource *pointer = QueryPointer(info.icon);
  return pointer != nullptr ? pointer->id : 0;
}

std::string UiTest::Logbook() const {
  MleInfo info;
  if (!QueryMle(Item(kStatusPage, kLogbook), &info)) return "";
  return info.text;
}

// Plants "#" in the fields so that StatusRefreshed can tell a rewrite from old text, even when the
// new address equals the one before.
void UiTest::MarkStatusPage() {
  for (ULONG id : {kNameLabel, kNameField, kAddressField}) WinSetDlgItemText(Page(kStatusPage), id, "#");
}

bool UiTest::StatusRefreshed() const { return ItemText(kStatusPage, kAddressField) != "#"; }

// Returns true only when WM_QUIT is taken off the queue; both a dry queue and a time-out give
// false, the latter with a recorded failure.
bool UiTest::Pump(std::chrono::milliseconds guard) {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  QMSG qmsg{};
  while (WinPeekMsg(ClientState.hab, &qmsg, 0, 0, 0, PM_REMOVE)) {
    if (qmsg.msg == WM_QUIT) return true;
    WinDispatchMsg(ClientState.hab, &qmsg);
    // Checked between messages, so the guard stops an endless stream of them but can't interrupt
    // one handler that blocks.
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the queue did not run dry in time";
      return false;
    }
  }
  return false;
}

std::string UiTest::ProfileFile() const { return ReadFile(profile_path_.string()); }

namespace {

bool FindValue(const std::string &file, const std::string &key, std::string *value) {
  std::istringstream in(file);
  std::string line;
  bool in_kivro = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      // Only an exact "[kivro]" header opens the section; any other header closes it, so equal
      // keys elsewhere are ignored.
      in_kivro = line == "[kivro]";
      continue;
    }
    // Anchored at the line start and including '=', so "X" matches "X=100" but neither "CX=540"
    // nor "XY=1". The first match wins.
    if (in_kivro && line.rfind(key + "=", 0) == 0) {
      *value = line.substr(key.size() + 1);
      return true;
    }
  }
  return false;
}

}  // namespace

// A missing key and an empty value both give ""; ProfileHas tells them apart.
std::string UiTest::ProfileValue(const std::string &key) const {
  std::string value;
  FindValue(ProfileFile(), key, &value);
  return value;
}

bool UiTest::ProfileHas(const std::string &key) const {
  std::string value;
  return FindValue(ProfileFile(), key, &value);
}

// Builds the list from scratch, so apart from the names copied below nothing of the test run's own
// environment gets in. Unset variables are left out rather than passed empty.
std::vector<std::string> ProgramTest::Environment(bool with_display) const {
  std::vector<std::string> env = {
      "HOME=" + dir_.string(),
      "KIVRO_PROFILE=" + profile_path_.string(),
      "XDG_DATA_HOME=" + (dir_ / "data").string(),
      "KIVRO_SECRETS=file",
      "KIVRO_NET_TIMEOUT=5",
      "KIVRO_SERVICE_HOST=localhost",
      "LC_ALL=C",
  };
  for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "PATH"}) {
    if (const char *value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  if (with_display) {
    for (const char *name : {"DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM"}) {
      if (const char *value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
  }
  return env;
}

void ProgramTest::WriteProfile(const std::string &text) {
  // Mode "w" discards the former contents, so the text must be the whole profile, section header
  // included.
  std::FILE *f = std::fopen(profile_path_.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
}
