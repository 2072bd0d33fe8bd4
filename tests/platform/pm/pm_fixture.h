// SPDX-License-Identifier: GPL-2.0-or-later
// A window system per test, a recording dialog procedure and a guarded loop.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <vector>

#include "platform/pm/display.h"
#include "platform/pm/input.h"
#include "platform/pm/pm_win.h"
#include "tests/platform/pm/test_resources.h"

enum class Via { kSent, kPosted };

struct Recorded {
  HWND hwnd;
  ULONG msg;
  Via via;
  MPARAM mp1;
  MPARAM mp2;
  bool operator==(const Recorded &) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const Recorded &r) {
  return os << "{hwnd " << r.hwnd << ", msg 0x" << std::hex << r.msg << std::dec << ", "
            << (r.via == Via::kSent ? "sent" : "posted") << ", mp1 0x" << std::hex << r.mp1 << ", mp2 0x" << r.mp2
            << std::dec << "}";
}

/// What the recording procedures received, in order.
std::vector<Recorded> &Log();

/// Records the program-facing messages and answers as a dialog would.
MRESULT RecordingDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
/// Records and answers as a client window would (WM_CLOSE posts WM_QUIT).
MRESULT RecordingWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

class PmTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Dispatches posted messages until WM_QUIT or the queue is empty, marking
  /// what it dispatches as posted. Fails the test after the timeout.
  /// Returns true when WM_QUIT was taken.
  bool PumpPosted(std::chrono::milliseconds timeout = std::chrono::seconds(5));

  /// Runs WinGetMsg/WinDispatchMsg until WM_QUIT, with a guard.
  void RunLoopUntilQuit(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  HWND LoadAllControls();
  HWND Item(HWND dlg, ULONG id) { return WinWindowFromID(dlg, id); }

  HAB hab_ = 0;
  HMQ hmq_ = 0;
};
