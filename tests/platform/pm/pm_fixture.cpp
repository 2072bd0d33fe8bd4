// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/platform/pm/pm_fixture.h"

#include <thread>

#include "tests/support/wait_until.h"

namespace {

// Tells Record how the next message came. The loops below set it just before dispatching, and the
// first Record call uses it up, so messages sent while a posted one is being handled count as
// sent.
bool next_is_posted = false;

// Leaves out messages such as painting and plain input, so that tests can compare the log as a
// whole. A new system message that a test expects needs a case here.
bool Interesting(ULONG msg) {
  switch (msg) {
    case WM_CREATE:
    case WM_INITDLG:
    case WM_CONTROL:
    case WM_COMMAND:
    case WM_HELP:
    case WM_MOVE:
    case WM_SIZE:
    case WM_CLOSE:
    case WM_DESTROY: return true;
    default: return msg >= WM_USER;
  }
}

void Record(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Via via = next_is_posted ? Via::kPosted : Via::kSent;
  // Cleared for messages that are not logged as well, or the mark would pass to a later one.
  next_is_posted = false;
  if (Interesting(msg)) Log().push_back({hwnd, msg, via, mp1, mp2});
}

}  // namespace

std::vector<Recorded> &Log() {
  static std::vector<Recorded> log;
  return log;
}

MRESULT RecordingDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Recorded before the default handling, so a message stands ahead of those its handling sends.
  Record(hwnd, msg, mp1, mp2);
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

MRESULT RecordingWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Record(hwnd, msg, mp1, mp2);
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void PmTest::SetUp() {
  PmUseDisplayModule(nullptr);
  hab_ = WinInitialize(0);
  ASSERT_NE(hab_, 0u);
  hmq_ = WinCreateMsgQueue(hab_, 0);
  ASSERT_NE(hmq_, 0u);
  WinSetProgramResources(&kTestResources);
  Log().clear();
  next_is_posted = false;
}

void PmTest::TearDown() {
  WinDestroyMsgQueue(hmq_);
  WinTerminate(hab_);
  WinSetProgramResources(nullptr);
}

bool PmTest::PumpPosted(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  QMSG qmsg;
  while (WinPeekMsg(hab_, &qmsg, 0, 0, 0, PM_REMOVE)) {
    // Unlike WinGetMsg, WinPeekMsg hands out WM_QUIT like any other message, so it has to be
    // recognized here.
    if (qmsg.msg == WM_QUIT) return true;
    next_is_posted = true;
    WinDispatchMsg(hab_, &qmsg);
    next_is_posted = false;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the queue did not run dry in time";
      return false;
    }
  }
  return false;
}

void PmTest::RunLoopUntilQuit(std::chrono::milliseconds timeout) {
  // The guard: a thread without a queue posts WM_QUIT to a window of its own
  // making sure a hang ends, and the test fails if it had to.
  HWND guard = WinCreateWindow(HWND_OBJECT, WC_STATIC, "guard", 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
  std::atomic<bool> done{false};
  std::atomic<bool> fired{false};
  std::thread watchdog([&] {
    if (!WaitUntil([&] { return done.load(); }, timeout)) {
      fired = true;
      WinPostMsg(guard, WM_QUIT, 0, 0);
    }
  });
  QMSG qmsg;
  while (WinGetMsg(hab_, &qmsg, 0, 0, 0)) {
    next_is_posted = true;
    WinDispatchMsg(hab_, &qmsg);
    next_is_posted = false;
  }
  // Releases the watchdog. It must be joined before the guard window goes, since it may still be
  // posting to it.
  done = true;
  watchdog.join();
  WinDestroyWindow(guard);
  EXPECT_FALSE(fired) << "the loop did not end by itself";
}

HWND PmTest::LoadAllControls() {
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, RecordingDlgProc, 0, kAllControlsDialog, nullptr);
  // EXPECT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_NE(dlg, 0u);
  return dlg;
}
