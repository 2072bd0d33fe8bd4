// SPDX-License-Identifier: GPL-2.0-or-later
// A fixture that builds the real main window, with its notebook and pages, on
// a fresh headless window system for each test, from a profile of the test's
// own. The worker thread is not started: a test sets the detected addresses by
// hand and posts WM_USER to the pages as the worker would.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/pm/display.h"
#include "platform/pm/pm_types.h"
#include "resources/resource_ids.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "ui/start_up.h"

/// What a shell command prints on standard output.
std::string CommandOutput(const std::string &command);

/// A profile's [kivro] group as key=value lines (no header).
std::string KivroProfile(const std::string &lines);

/// The profile most tests start from: host "home" in "example.test", login
/// alice, the NAT source, interface lo, background updating off; the
/// key=value lines of overrides replace or add keys.
std::string DefaultProfile(const std::string &overrides = "");

/// What a recording display saw: each change the window system reported.
struct DisplayEvent {
  HWND hwnd;
  DisplayChange change;
};
std::vector<DisplayEvent> &DisplayEvents();
/// The desktop notifications it was asked to show.
struct ShownNotification {
  HWND frame;
  std::string title;
  std::string text;
};
std::vector<ShownNotification> &ShownNotifications();
/// A display module that draws nothing and records every change.
const PmDisplayModule *RecordingDisplay();

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Writes the profile file, then runs the start-up steps up to the shown
  /// main window (no worker, no message loop).
  void Start(const std::string &profile = DefaultProfile(), StartMode mode = StartMode::kNormal,
             const PmDisplayModule *display = nullptr);

  // The views of the window system's state, used by the tests' own helpers too.
 public:
  /// The window of a page (kUserPage, kHostPage or kStatusPage).
  HWND Page(ULONG page) const;
  HWND Item(ULONG page, ULONG id) const;
  std::string Text(HWND hwnd) const;
  std::string ItemText(ULONG page, ULONG id) const { return Text(Item(page, id)); }
  bool Checked(ULONG page, ULONG id) const;
  bool Enabled(ULONG page, ULONG id) const;
  /// The dialog id of the page on top.
  ULONG TopPage() const;
  /// Brings a page to the top with its tab, as the user would.
  void PickTab(ULONG page);
  /// The frame's icon as its pointer resource id (0: none).
  ULONG FrameIcon() const;
  std::string Logbook() const;

 protected:
  /// Overwrites the Status page's label, name and address, so that a test can
  /// tell whether the page was refreshed since.
  void MarkStatusPage();
  bool StatusRefreshed() const;

  /// Dispatches what is posted until the queue is empty or WM_QUIT comes (true).
  bool Pump(std::chrono::milliseconds guard = std::chrono::seconds(5));

  /// The profile file's bytes, and one value of its [kivro] group ("" when missing).
  std::string ProfileFile() const;
  std::string ProfileValue(const std::string &key) const;
  bool ProfileHas(const std::string &key) const;

  std::unique_ptr<TempFolder> folder_;           // the test's own folder, removed at the end
  std::vector<std::unique_ptr<ScopedEnv>> env_;  // put back at the end
  std::filesystem::path dir_;
  std::filesystem::path profile_path_;
  HWND frame_ = 0;
  HMQ hmq_ = 0;
  bool started_ = false;
};

/// Runs the program itself as a child process, with the test's profile and
/// a password store of its own.
class ProgramTest : public UiTest {
 protected:
  /// The child's whole environment; the sanitizers' options and PATH come
  /// along, and with_display adds the test's DISPLAY and XAUTHORITY.
  std::vector<std::string> Environment(bool with_display = false) const;
  void WriteProfile(const std::string &text);
  /// A file in the test's folder, for a child's standard error.
  std::string Log(const char *name) const { return (dir_ / name).string(); }
};
