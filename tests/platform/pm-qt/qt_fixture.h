// SPDX-License-Identifier: GPL-2.0-or-later
// A test program of our own shown through the Qt display: a frame whose
// client holds a notebook of three pages with every control class, its
// procedures recording what they receive, and helpers that act as the user
// through real Qt input.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include <QWidget>

#include "platform/pm/display.h"
#include "platform/pm/input.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/window_query.h"

// Template, page and control ids of the test program.
inline constexpr USHORT kAccountPage = 401;
inline constexpr USHORT kOptionsPage = 402;
inline constexpr USHORT kLogPage = 403;
inline constexpr USHORT kFrameId = 256;
inline constexpr USHORT kCloseCommand = 258;
inline constexpr USHORT kNotebookId = 257;
inline constexpr USHORT kActiveIcon = 300;
inline constexpr USHORT kSizedIcon = 301;  // renderings of 16 and 48, a broken one of 24
enum : USHORT {
  kLogin = 411,
  kSecret = 412,
  kSingle = 413,
  kMany = 414,
  kShownName = 416,
  kFar = 421,
  kNear = 422,
  kFarAddress = 423,
  kNearAddress = 424,
  kDevice = 425,
  kRepeat = 426,
  kInterval = 427,
  kNameLabel = 431,
  kName = 432,
  kLogbook = 433,
  kCancel = 2,
  kNext = 269,
  kHelp = 268,
  kBack = 280,
  kUpdate = 296,
};

struct Msg {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
  bool operator==(const Msg &) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const Msg &m) {
  return os << "{hwnd " << m.hwnd << ", msg 0x" << std::hex << m.msg << ", mp1 0x" << m.mp1 << ", mp2 0x" << m.mp2
            << std::dec << "}";
}

/// What the test program's procedures received, in order.
std::vector<Msg> &Log();

/// The directory the screenshots go to.
std::string ScreenshotDir();

class QtDisplayTest : public ::testing::Test {
 protected:
  /// StartProgram, CreateFrame shown and active, then waits until Qt shows
  /// it exposed and active.
  void SetUp() override;
  void TearDown() override;

  /// The window system with the display, the test program's resources and
  /// its client class; no window yet.
  void StartProgram();
  /// The frame with its notebook of three pages, placed with swp_flags;
  /// Qt's events are not run.
  void CreateFrame(ULONG swp_flags);

  /// Runs Qt's events and the posted messages until both are quiet; true
  /// when WM_QUIT came. Fails the test when they do not quieten in time.
  bool Pump(std::chrono::milliseconds timeout = std::chrono::seconds(5));

  HWND Page(USHORT template_id) const;
  HWND Item(USHORT template_id, USHORT id) const;
  QWidget *WidgetOf(HWND hwnd) const;
  QWidget *ItemWidget(USHORT template_id, USHORT id) const { return WidgetOf(Item(template_id, id)); }
  template <class T>
  T *ItemAs(USHORT template_id, USHORT id) const {
    return dynamic_cast<T *>(ItemWidget(template_id, id));
  }
  QWidget *FrameWidget() const { return WidgetOf(frame_); }
  void TurnTo(USHORT template_id);
  /// A help instance of the test's help file, associated with the frame; 0
  /// (and a failure of the test) when it cannot be made.
  HWND OpenTestHelp();

  // Real Qt input.
  void ClickOn(QWidget *w, QPoint at = QPoint(-1, -1));
  void TypeInto(QWidget *w, const QString &text);
  void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);

  // Expected notifications.
  Msg Control(USHORT page, USHORT id, USHORT code) const {
    return {Page(page), WM_CONTROL, MPFROM2SHORT(id, code), MPFROMHWND(Item(page, id))};
  }
  Msg Command(USHORT page, USHORT id, ULONG msg = WM_COMMAND) const {
    return {Page(page), msg, id, MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE)};
  }

  void SaveScreenshot(QWidget *w, const std::string &name);

  HAB hab_ = 0;
  HMQ hmq_ = 0;
  HWND frame_ = 0;
  HWND client_ = 0;
  HWND notebook_ = 0;
};
