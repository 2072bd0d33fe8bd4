// SPDX-License-Identifier: GPL-2.0-or-later
// Sending, posting and the loop.
#include <functional>
#include <thread>
#include <vector>

#include "tests/platform/pm/pm_fixture.h"

namespace {

// Tests create windows whose procedure records what it receives, then send or post to them and
// compare the log. Creating and destroying such windows is logged too, so a test that compares the
// whole log clears it after that and before the messages are delivered.
class MessageQueueTest : public PmTest {
 protected:
  HWND NewClient() {
    // The result is ignored because a second call in one test finds the name taken and gets FALSE;
    // the class from the first call serves the new window as well.
    WinRegisterClass(hab_, "TestClient", RecordingWindowProc, 0, 0);
    return WinCreateWindow(HWND_DESKTOP, "TestClient", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
  }
};

// How ChainProc learns its target. It must be set after the window exists and before WM_USER + 1
// is sent.
HWND chain_target = 0;
MRESULT ChainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  MRESULT r = RecordingWindowProc(hwnd, msg, mp1, mp2);
  if (msg == WM_USER + 1) {
    // The post has to come before the send: only then does the log show the send overtaking it.
    WinPostMsg(chain_target, WM_USER + 2, 0, 0);
    WinSendMsg(chain_target, WM_USER + 3, 0, 0);
    // Becomes the result of the outer WinSendMsg, which shows that the receiver's own answer
    // travels back to the sender.
    return 42;
  }
  return r;
}

TEST_F(MessageQueueTest, send_runs_the_receiver_before_it_returns) {
  HWND w = NewClient();
  Log().clear();
  WinSendMsg(w, WM_USER, 7, 8);
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0], (Recorded{w, WM_USER, Via::kSent, 7, 8}));
  // A send to window 0 runs no procedure: it answers 0 and the log keeps its single entry.
  EXPECT_EQ(WinSendMsg(0, WM_USER, 1, 2), 0);
  EXPECT_EQ(Log().size(), 1u);
}

TEST_F(MessageQueueTest, posts_arrive_after_the_sends_made_before_them) {
  WinRegisterClass(hab_, "Chain", ChainProc, 0, 0);
  HWND w = WinCreateWindow(HWND_DESKTOP, "Chain", "", 0, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr);
  chain_target = w;
  Log().clear();
  EXPECT_EQ(WinSendMsg(w, WM_USER + 1, 0, 0), 42);
  PumpPosted();
  // WM_USER + 1 is logged on entry, the nested send of WM_USER + 3 is logged before the outer send
  // returns, and the posted WM_USER + 2 waits until PumpPosted runs.
  const std::vector<Recorded> expected = {
      {w, WM_USER + 1, Via::kSent, 0, 0},
      {w, WM_USER + 3, Via::kSent, 0, 0},
      {w, WM_USER + 2, Via::kPosted, 0, 0},
  };
  EXPECT_EQ(Log(), expected);
}

TEST_F(MessageQueueTest, posts_from_a_thread_without_a_queue_keep_their_order) {
  HWND w = NewClient();
  Log().clear();
  constexpr int kCount = 500;
  std::thread worker([w] {
    // The first parameter carries the counter, so the receiving side notices a lost, doubled or
    // swapped message.
    for (int i = 0; i < kCount; ++i) EXPECT_TRUE(WinPostMsg(w, WM_USER, i, 1));
    // Window 0 means the caller's own queue, which the worker does not have.
    EXPECT_FALSE(WinPostMsg(0, WM_USER, 0, 0));
    WinPostMsg(w, WM_USER + 1, 0, 0);
  });
  // The client answers WM_USER + 1 by default; quit when it arrives.
  QMSG qmsg;
  int seen = 0;
  // Bounds the wait: if the closing message got lost, the loop ends after ten seconds and the
  // count is still checked, instead of the test hanging.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!WinPeekMsg(hab_, &qmsg, 0, 0, 0, PM_REMOVE)) {
      std::this_thread::yield();
      continue;
    }
    // Posted last by the same thread, so with the order kept all 500 counted messages have been
    // taken out by now. Messages are only removed here, not dispatched.
    if (qmsg.msg == WM_USER + 1) break;
    EXPECT_EQ(qmsg.mp1, seen);
    ++seen;
  }
  worker.join();
  EXPECT_EQ(seen, kCount);
}

TEST_F(MessageQueueTest, a_post_to_a_destroyed_window_is_dropped) {
  HWND w = NewClient();
  HWND other = NewClient();
  EXPECT_TRUE(WinPostMsg(w, WM_USER, 1, 0));
  EXPECT_TRUE(WinPostMsg(other, WM_USER, 2, 0));
  // The message already queued for w is dropped with the window, while the one for the other
  // window stays queued. A later post to the dead handle is refused at once.
  WinDestroyWindow(w);
  EXPECT_FALSE(WinPostMsg(w, WM_USER, 3, 0));
  Log().clear();
  PumpPosted();
  const std::vector<Recorded> expected = {{other, WM_USER, Via::kPosted, 2, 0}};
  EXPECT_EQ(Log(), expected);
}

TEST_F(MessageQueueTest, quit_ends_the_loop_and_window_zero_is_the_own_queue) {
  HWND w = NewClient();
  Log().clear();
  WinPostMsg(w, WM_USER, 1, 0);
  WinPostMsg(0, WM_USER, 2, 0);   // the UI thread's own queue, no window
  WinPostMsg(w, WM_CLOSE, 0, 0);  // the default procedure posts WM_QUIT
  RunLoopUntilQuit();
  // The message posted to window 0 passes through the loop without reaching a window procedure, so
  // it has no entry between these two.
  const std::vector<Recorded> expected = {
      {w, WM_USER, Via::kPosted, 1, 0},
      {w, WM_CLOSE, Via::kPosted, 0, 0},
  };
  EXPECT_EQ(Log(), expected);
}

TEST_F(MessageQueueTest, the_loop_wakes_for_a_post_from_another_thread) {
  HWND w = NewClient();
  std::thread worker([w] {
    // Gives the loop time to run out of messages and wait. If the post came earlier it would just
    // be found in the queue, so the test does not fail on timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    WinPostMsg(w, WM_CLOSE, 0, 0);
  });
  RunLoopUntilQuit();
  // The loop can end while the worker is still returning from its post, and destroying a thread
  // that was not joined ends the program.
  worker.join();
}

TEST_F(MessageQueueTest, creation_runs_wm_create_inside_the_call) {
  WinRegisterClass(hab_, "TestClient", RecordingWindowProc, 0, 0);
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU;
  HWND client = 0;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "TestClient", "", 0, 0, kFrameId, &client);
  ASSERT_NE(frame, 0u);
  ASSERT_FALSE(Log().empty());
  // The log is not cleared in this test because the creation messages are its subject. WM_CREATE
  // is the first entry and already carries the handle that the call hands out through its last
  // parameter.
  EXPECT_EQ(Log()[0].msg, ULONG{WM_CREATE});
  EXPECT_EQ(Log()[0].hwnd, client);
  EXPECT_EQ(WinWindowFromID(frame, FID_CLIENT), client);
  EXPECT_FALSE(WinRegisterClass(hab_, "TestClient", RecordingWindowProc, 0, 0));
}

TEST_F(MessageQueueTest, destroying_a_window_takes_its_children) {
  HWND dlg = LoadAllControls();
  // Looked up while the dialog still exists, so that the child's handle can be tested after its
  // parent is gone.
  HWND name = Item(dlg, kName);
  ASSERT_NE(name, 0u);
  Log().clear();
  EXPECT_TRUE(WinDestroyWindow(dlg));
  EXPECT_FALSE(WinIsWindow(hab_, name));
  EXPECT_FALSE(WinIsWindow(hab_, dlg));
  ASSERT_FALSE(Log().empty());
  EXPECT_EQ(Log()[0], (Recorded{dlg, WM_DESTROY, Via::kSent, 0, 0}));
  EXPECT_EQ(WinSendMsg(name, WM_USER, 0, 0), 0);
}

TEST_F(MessageQueueTest, unknown_classes_fail_with_an_error) {
  EXPECT_EQ(WinCreateWindow(HWND_DESKTOP, "NoSuchClass", "", 0, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr), 0u);
  ERRINFO *info = WinGetErrorInfo(hab_);
  ASSERT_NE(info, nullptr);
  // The error id holds the severity as well as the code, so only the code is compared.
  EXPECT_EQ(ERRORIDERROR(info->idError), PMERR_CLASS_NOT_REGISTERED);
  // The error block belongs to the caller, who has to give it back.
  WinFreeErrorInfo(info);
}

// The calls that need a started window system, or its anchor block, fail
// with the error that says which, and leave nothing behind.
TEST_F(MessageQueueTest, calls_before_the_start_or_with_a_wrong_anchor_block_fail_with_their_error) {
  struct Case {
    const char *label;
    std::function<bool()> call;  // true when the call failed
    USHORT error;
  };
  // Nonzero but not the anchor block in use. The lambdas below hold it by reference, so it must
  // outlive the run over the cases.
  const HAB wrong = hab_ + 1;
  const std::vector<Case> started = {
      {"WinCreateMsgQueue", [&] { return WinCreateMsgQueue(wrong, 0) == 0; }, PMERR_INVALID_HAB},
      {"WinRegisterClass", [&] { return !WinRegisterClass(wrong, "Wrong", RecordingWindowProc, 0, 0); },
       PMERR_INVALID_HAB},
      {"WinTerminate", [&] { return !WinTerminate(wrong); }, PMERR_INVALID_HAB},
      {"WinCreateHelpInstance",
       [&] {
         HELPINIT init{};
         return WinCreateHelpInstance(wrong, &init) == 0 && init.ulReturnCode == HMERR_OPEN_LIB_FILE;
       },
       PMERR_INVALID_HAB},
  };
  const HAB old_hab = hab_;
  const std::vector<Case> not_started = {
      {"WinCreateWindow",
       [] { return WinCreateWindow(HWND_DESKTOP, WC_STATIC, "", 0, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr) == 0; },
       PMERR_NOT_INITIALIZED},
      {"WinLoadDlg",
       [] { return WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, RecordingDlgProc, 0, kAllControlsDialog, nullptr) == 0; },
       PMERR_NOT_INITIALIZED},
      {"WinCreateStdWindow",
       [] {
         ULONG flags = FCF_TITLEBAR;
         // Starts nonzero so that the comparison with 0 proves the failing call cleared it.
         HWND client = 1;
         return WinCreateStdWindow(HWND_DESKTOP, 0, &flags, nullptr, "", 0, 0, 1, &client) == 0 && client == 0;
       },
       PMERR_NOT_INITIALIZED},
      {"WinRegisterClass", [&] { return !WinRegisterClass(old_hab, "Late", RecordingWindowProc, 0, 0); },
       PMERR_INVALID_HAB},
  };
  auto run = [this](const std::vector<Case> &cases) {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.label);
      // Reading the last error also resets it, so an error left by the previous case cannot pass
      // for the one this call sets.
      WinGetLastError(hab_);
      EXPECT_TRUE(c.call());
      EXPECT_EQ(WinGetLastError(hab_), MAKEERRORID(SEVERITY_ERROR, c.error));
    }
  };
  run(started);
  EXPECT_TRUE(WinIsWindow(hab_, WinCreateWindow(HWND_DESKTOP, WC_STATIC, "", 0, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr)))
      << "the failed calls ended nothing";
  // The queue goes before the window system it belongs to. From here until WinInitialize the calls
  // run with nothing started.
  ASSERT_TRUE(WinDestroyMsgQueue(hmq_));
  ASSERT_TRUE(WinTerminate(hab_));
  run(not_started);
  // Starts the window system anew so that the fixture's members hold live handles again when the
  // test ends.
  hab_ = WinInitialize(0);
  ASSERT_NE(hab_, 0u);
  hmq_ = WinCreateMsgQueue(hab_, 0);
  ASSERT_NE(hmq_, 0u);
}

}  // namespace
