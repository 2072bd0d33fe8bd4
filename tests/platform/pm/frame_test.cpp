// SPDX-License-Identifier: GPL-2.0-or-later
// The frame: client sizing, states, icon, accelerators and the system menu.
#include "platform/pm/window_query.h"
#include "tests/platform/pm/pm_fixture.h"

namespace {

// Creates a standard window with a recording client and checks how the frame turns size, state,
// key and close requests into messages for that client. SetUp leaves the frame invisible and the
// log empty, so the log holds what the client heard during the test. Size builds the expected
// WM_SIZE from client sizes, which the tests derive from frame sizes by taking off kDx and kDy.
// Pos gives the geometry shown, while QueryFrame also tells the normal geometry, activation and
// icon. Most tests rely on a frame having a normal geometry that survives being minimised or
// maximised.
class FrameTest : public PmTest {
 protected:
  void SetUp() override {
    PmTest::SetUp();
    ASSERT_TRUE(WinRegisterClass(hab_, "TestClient", RecordingWindowProc, CS_SIZEREDRAW, 0));
    ULONG flags = 0xC83B;
    frame_ = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "TestClient", "", 0, 0, kFrameId, &client_);
    ASSERT_NE(frame_, 0u);
    Log().clear();
  }
  // The old size goes in mp1 and the new one in mp2, width in the low half. The arguments are
  // client sizes, so a caller takes the borders off first.
  Recorded Size(LONG old_cx, LONG old_cy, LONG cx, LONG cy) {
    return {client_, WM_SIZE, Via::kSent, MPFROM2SHORT(static_cast<USHORT>(old_cx), static_cast<USHORT>(old_cy)),
            MPFROM2SHORT(static_cast<USHORT>(cx), static_cast<USHORT>(cy))};
  }
  // Starts from zeros, so a failed query gives an empty record and not stray values.
  SWP Pos() {
    SWP swp{};
    WinQueryWindowPos(frame_, &swp);
    return swp;
  }
  HWND frame_ = 0, client_ = 0;
};

// Client = frame minus the size border on each side and the title bar.
constexpr LONG kDx = 2 * kSizeBorderWidth;
// The title bar takes height but no width, so it counts here and not in kDx.
constexpr LONG kDy = 2 * kSizeBorderWidth + kTitleBarHeight;

TEST_F(FrameTest, a_size_change_gives_the_client_its_size) {
  ASSERT_TRUE(WinSetWindowPos(frame_, HWND_TOP, 10, 20, 500, 400, SWP_SIZE | SWP_MOVE | SWP_ACTIVATE));
  ASSERT_TRUE(WinSetWindowPos(frame_, 0, 30, 40, 0, 0, SWP_MOVE));  // a move alone: no WM_SIZE
  // The user's resize must reach the client like the program's. The position is unchanged, so the
  // size alone causes the second WM_SIZE, and its old size is that of the first.
  ASSERT_TRUE(InputResize(frame_, 30, 40, 600, 450));
  const std::vector<Recorded> expected = {
      Size(0, 0, 500 - kDx, 400 - kDy),
      Size(500 - kDx, 400 - kDy, 600 - kDx, 450 - kDy),
  };
  EXPECT_EQ(Log(), expected);
  SWP swp = Pos();
  // Activating the frame in the first call did not show it: visibility has its own flag.
  EXPECT_EQ(swp.fl & 0x0C10, ULONG{SWP_HIDE}) << "created invisible";
  EXPECT_EQ(swp.x, 30);
  EXPECT_EQ(swp.cx, 600);
}

// The client above has no CS_MOVENOTIFY and gets no WM_MOVE; one with it
// hears of a move alone, and of a resize only by its WM_SIZE.
TEST_F(FrameTest, a_move_alone_gives_a_move_notifying_client_wm_move) {
  ASSERT_TRUE(WinRegisterClass(hab_, "MovingClient", RecordingWindowProc, CS_SIZEREDRAW | CS_MOVENOTIFY, 0));
  ULONG flags = 0xC83B;
  HWND client = 0;
  const HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "MovingClient", "", 0, 0, kFrameId, &client);
  ASSERT_NE(frame, 0u);
  ASSERT_TRUE(WinSetWindowPos(frame, 0, 10, 20, 500, 400, SWP_SIZE | SWP_MOVE | SWP_SHOW));
  Log().clear();
  ASSERT_TRUE(InputResize(frame, 30, 40, 500, 400));  // moved
  ASSERT_TRUE(InputResize(frame, 30, 40, 500, 400));  // the same place again
  ASSERT_TRUE(InputResize(frame, 50, 60, 520, 400));  // moved and resized
  const std::vector<Recorded> expected = {
      {client, WM_MOVE, Via::kSent, 0, 0},
      {client, WM_SIZE, Via::kSent, MPFROM2SHORT(500 - kDx, 400 - kDy), MPFROM2SHORT(520 - kDx, 400 - kDy)},
  };
  EXPECT_EQ(Log(), expected);
  WinDestroyWindow(frame);
}

TEST_F(FrameTest, states_show_in_the_position_record) {
  WinSetWindowPos(frame_, 0, 10, 20, 500, 400, SWP_SIZE | SWP_MOVE);
  // Each row starts from the state the row before left. A null input stands for the program's
  // SWP_SHOW, as the other rows use the frame's own buttons.
  struct Step {
    BOOL (*input)(HWND);
    ULONG fl;  // SWP_ state bits
    LONG cx;
  } steps[] = {
      {nullptr, 0, 500},  // shown
      {InputMinimize, SWP_MINIMIZE, 500},
      {InputRestore, 0, 500},
      {InputMaximize, SWP_MAXIMIZE, 1024},
      {InputRestore, 0, 500},
      {InputHide, SWP_HIDE, 500},
  };
  for (const Step &s : steps) {
    if (s.input == nullptr) {
      WinSetWindowPos(frame_, 0, 0, 0, 0, 0, SWP_SHOW);
    } else {
      ASSERT_TRUE(s.input(frame_));
    }
    SWP swp = Pos();
    EXPECT_EQ(swp.fl & 0x0C10, s.fl);
    EXPECT_EQ(swp.cx, s.cx);
  }
  // Maximising and restoring size the client; minimising does not.
  std::vector<LONG> client_widths;
  for (const Recorded &r : Log()) {
    if (r.msg == WM_SIZE) client_widths.push_back(SHORT1FROMMP(r.mp2));
  }
  // Three sizes for seven changes: the first placing, maximising and the restore after it.
  // Minimising, the restore from it, showing and hiding leave the client's size as it was, so they
  // send nothing.
  const std::vector<LONG> expected = {500 - kDx, 1024 - kDx, 500 - kDx};
  EXPECT_EQ(client_widths, expected);
}

TEST_F(FrameTest, placing_while_minimised_sets_the_restored_geometry) {
  WinSetWindowPos(frame_, 0, 10, 20, 500, 400, SWP_SIZE | SWP_MOVE | SWP_SHOW);
  WinSetWindowPos(frame_, 0, 0, 0, 0, 0, SWP_MINIMIZE);
  Log().clear();
  // Goes into the geometry to be restored while the frame stays minimised, so the client hears
  // nothing yet.
  WinSetWindowPos(frame_, 0, 50, 60, 300, 200, SWP_SIZE | SWP_MOVE);
  EXPECT_TRUE(Log().empty());
  WinSetWindowPos(frame_, 0, 0, 0, 0, 0, SWP_RESTORE);
  SWP swp = Pos();
  EXPECT_EQ(swp.x, 50);
  EXPECT_EQ(swp.cy, 200);
  ASSERT_EQ(Log().size(), 1u);
  // One message covers both the new placing and the restore. Its old size is still 500 by 400 less
  // the borders, the last size the client was told.
  EXPECT_EQ(Log()[0], Size(500 - kDx, 400 - kDy, 300 - kDx, 200 - kDy));
}

// Each state change keeps the normal geometry the frame comes back to: a
// maximised frame minimised shows its normal geometry, placing a maximised
// frame changes only the geometry it is restored to.
TEST_F(FrameTest, state_changes_keep_the_normal_geometry_to_come_back_to) {
  struct Geometry {
    LONG x, y, cx, cy;
    bool operator==(const Geometry &) const = default;
  };
  ASSERT_TRUE(WinSetWindowPos(frame_, 0, 10, 20, 500, 400, SWP_SIZE | SWP_MOVE | SWP_SHOW));
  const Geometry desktop{0, 0, 1024, 768};
  // requested is what the call passes; shown is what the position record must give, and normal is
  // where a restore would lead. The rows run in order on one frame: the geometry placed while
  // maximised, 30, 40, 600 by 450, appears first when the frame is minimised and is kept until the
  // move.
  struct Step {
    const char *label;
    ULONG fl;
    Geometry requested;
    ULONG state;
    Geometry shown;
    Geometry normal;
  } steps[] = {
      {"maximise", SWP_MAXIMIZE, {}, SWP_MAXIMIZE, desktop, {10, 20, 500, 400}},
      {"placed while maximised", SWP_MOVE | SWP_SIZE, {30, 40, 600, 450}, SWP_MAXIMIZE, desktop, {30, 40, 600, 450}},
      {"minimise from maximised", SWP_MINIMIZE, {}, SWP_MINIMIZE, {30, 40, 600, 450}, {30, 40, 600, 450}},
      {"maximise from minimised", SWP_MAXIMIZE, {}, SWP_MAXIMIZE, desktop, {30, 40, 600, 450}},
      {"restore", SWP_RESTORE, {}, 0, {30, 40, 600, 450}, {30, 40, 600, 450}},
      {"moved while normal", SWP_MOVE, {70, 80, 0, 0}, 0, {70, 80, 600, 450}, {70, 80, 600, 450}},
      {"restore while normal", SWP_RESTORE, {}, 0, {70, 80, 600, 450}, {70, 80, 600, 450}},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.label);
    // Without SWP_MOVE or SWP_SIZE the zeros passed are ignored. The row that moves the frame to
    // 70, 80 passes a size of 0 by 0 and must keep 600 by 450.
    ASSERT_TRUE(WinSetWindowPos(frame_, 0, s.requested.x, s.requested.y, s.requested.cx, s.requested.cy, s.fl));
    const SWP swp = Pos();
    EXPECT_EQ(swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE), s.state);
    EXPECT_EQ((Geometry{swp.x, swp.y, swp.cx, swp.cy}), s.shown);
    FrameInfo info;
    ASSERT_TRUE(QueryFrame(frame_, &info));
    // Read apart from the position record because the two differ while the frame is maximised.
    EXPECT_EQ((Geometry{info.restore.x, info.restore.y, info.restore.cx, info.restore.cy}), s.normal);
  }
}

// Restore from the frame's button or the tray: a minimised frame comes back
// to its normal geometry; a hidden one (a hidden start, or the hide button)
// is shown and activated, and restored too when it was minimised.
TEST_F(FrameTest, restore_shows_a_hidden_frame) {
  using Prepare = void (*)(HWND frame);
  // A frame that was hidden becomes active when restored; one that was shown and minimised comes
  // back without being activated. A frame hidden while maximised returns maximised: the first
  // restore undoes the hiding alone.
  struct Case {
    const char *name;
    Prepare setup;  // after the frame was placed at 10, 20, 500 by 400, not shown
    ULONG state;    // SWP_ state bits after the restore
    bool active;
    LONG cx, cy;
    bool sized;  // the client got WM_SIZE from 500 by 400 to cx by cy
  } cases[] = {
      {"hidden start", [](HWND) {}, 0, true, 500, 400, false},
      {"hidden by its hide button",
       [](HWND f) {
         WinSetWindowPos(f, 0, 0, 0, 0, 0, SWP_SHOW);
         InputHide(f);
       },
       0, true, 500, 400, false},
      {"hidden and minimised", [](HWND f) { WinSetWindowPos(f, 0, 0, 0, 0, 0, SWP_MINIMIZE); }, 0, true, 500, 400,
       false},
      {"hidden, minimised, then placed",
       [](HWND f) {
         WinSetWindowPos(f, 0, 0, 0, 0, 0, SWP_MINIMIZE);
         WinSetWindowPos(f, 0, 50, 60, 300, 200, SWP_MOVE | SWP_SIZE);
       },
       0, true, 300, 200, true},
      {"hidden while maximised",
       [](HWND f) {
         WinSetWindowPos(f, 0, 0, 0, 0, 0, SWP_SHOW | SWP_MAXIMIZE);
         InputHide(f);
       },
       SWP_MAXIMIZE, true, 1024, 768, false},
      {"shown and minimised", [](HWND f) { WinSetWindowPos(f, 0, 0, 0, 0, 0, SWP_SHOW | SWP_MINIMIZE); }, 0, false, 500,
       400, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a new frame, since a state left by the row before would change what the
    // restore does.
    ULONG flags = 0xC83B;
    HWND client = 0;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "TestClient", "", 0, 0, kFrameId, &client);
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(WinSetWindowPos(frame, 0, 10, 20, 500, 400, SWP_MOVE | SWP_SIZE));
    c.setup(frame);
    // The setup may have sized the client itself, as maximising does; the log must hold the
    // restore's messages alone.
    Log().clear();
    ASSERT_TRUE(InputRestore(frame));
    SWP swp{};
    ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
    EXPECT_EQ(swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE | SWP_HIDE), c.state);
    EXPECT_TRUE(WinIsWindowVisible(frame));
    EXPECT_EQ(swp.cx, c.cx);
    EXPECT_EQ(swp.cy, c.cy);
    FrameInfo info;
    ASSERT_TRUE(QueryFrame(frame, &info));
    EXPECT_EQ(info.active, c.active);
    // Stays empty unless the frame was placed while minimised. In that row the client goes from
    // 500 by 400 to 300 by 200, both less the borders, when the restore makes the new size real.
    std::vector<Recorded> expected;
    if (c.sized) {
      expected.push_back({client, WM_SIZE, Via::kSent, MPFROM2SHORT(500 - kDx, 400 - kDy),
                          MPFROM2SHORT(static_cast<USHORT>(c.cx - kDx), static_cast<USHORT>(c.cy - kDy))});
    }
    EXPECT_EQ(Log(), expected);
    // A frame still maximised is left out, because a second restore would bring it to its normal
    // size and so change something.
    if (c.state == 0) {
      // A second restore of the shown, normal frame changes nothing.
      Log().clear();
      ASSERT_TRUE(InputRestore(frame));
      EXPECT_TRUE(Log().empty());
      ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
      EXPECT_EQ(swp.cx, c.cx);
    }
    WinDestroyWindow(frame);
  }
}

// SC_OPEN (a second start, the tray's Open) brings the frame to the user
// whatever its state, and asks the display to raise it each time.
TEST_F(FrameTest, open_shows_restores_activates_and_raises) {
  struct Case {
    const char *name;
    ULONG setup;  // SWP_ flags after the frame was placed, not shown
    ULONG state;  // SWP_ state bits afterwards
  } cases[] = {
      {"hidden start", 0, 0},
      {"minimised", SWP_SHOW | SWP_MINIMIZE, 0},
      {"hidden and minimised", SWP_MINIMIZE, 0},
      {"maximised", SWP_SHOW | SWP_MAXIMIZE, SWP_MAXIMIZE},
      {"shown and active already", SWP_SHOW | SWP_ACTIVATE, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ULONG flags = 0xC83B;
    HWND client = 0;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "TestClient", "", 0, 0, kFrameId, &client);
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(WinSetWindowPos(frame, 0, 10, 20, 500, 400, SWP_MOVE | SWP_SIZE));
    // A setup of 0 leaves the frame as placed, that is, hidden.
    if (c.setup != 0) {
      ASSERT_TRUE(WinSetWindowPos(frame, 0, 0, 0, 0, 0, c.setup));
    }
    // The count is compared with this starting value, so the setup's own calls do not matter.
    FrameInfo before;
    ASSERT_TRUE(QueryFrame(frame, &before));
    // The second round finds the frame already open and active. It must change no state and still
    // raise the count, to two above the start.
    for (int round = 1; round <= 2; ++round) {
      ASSERT_TRUE(WinPostMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(SC_OPEN), MPFROM2SHORT(CMDSRC_OTHER, FALSE)));
      // The command was posted, so it takes effect when the loop below dispatches it. The loop
      // runs until the queue is empty, and the state is read after that.
      QMSG qmsg;
      while (WinPeekMsg(hab_, &qmsg, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(hab_, &qmsg);
      SWP swp{};
      ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
      EXPECT_EQ(swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE | SWP_HIDE), c.state);
      FrameInfo info;
      ASSERT_TRUE(QueryFrame(frame, &info));
      EXPECT_TRUE(info.active);
      EXPECT_EQ(info.open_count, before.open_count + static_cast<ULONG>(round)) << "raised every time";
    }
    WinDestroyWindow(frame);
  }
}

TEST_F(FrameTest, f3_gives_the_accelerator_command_without_moving_the_focus) {
  // The dialog lies inside the client, so the key is pressed with the focus two windows below the
  // frame that has the accelerator.
  HWND dlg = WinLoadDlg(client_, client_, RecordingDlgProc, 0, kAllControlsDialog, nullptr);
  HWND name = WinWindowFromID(dlg, kName);
  ASSERT_TRUE(InputType(name, "edited"));
  Log().clear();
  ASSERT_TRUE(InputKey(AF_VIRTUALKEY, VK_F3));
  // The command goes to the client and not to the dialog that holds the focus. FALSE says that no
  // pointer was involved.
  const std::vector<Recorded> expected = {
      {client_, WM_COMMAND, Via::kSent, kCloseCommand, MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE)}};
  EXPECT_EQ(Log(), expected) << "no EN_KILLFOCUS: the focus stays";
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), name);
  EXPECT_FALSE(InputKey(AF_VIRTUALKEY | AF_SHIFT, VK_F3)) << "another key combination";
}

TEST_F(FrameTest, close_from_the_system_menu_reaches_the_client) {
  ASSERT_TRUE(InputClose(frame_));
  // The client has the recording procedure and the frame does not, so one record means that the
  // client was asked once.
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0], (Recorded{client_, WM_CLOSE, Via::kSent, 0, 0}));
  EXPECT_TRUE(PumpPosted()) << "the client's default answer posts WM_QUIT";
  // WM_CLOSE posted to the frame goes the same way.
  Log().clear();
  WinPostMsg(frame_, WM_CLOSE, 0, 0);
  // Returns because the client's default answer to WM_CLOSE posts WM_QUIT again; a close that
  // stopped at the frame would leave the loop waiting.
  RunLoopUntilQuit();
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0].msg, ULONG{WM_CLOSE});
}

TEST_F(FrameTest, icon_and_repaint) {
  FrameInfo info;
  ASSERT_TRUE(QueryFrame(frame_, &info));
  // Loading the same id again must give the handle the frame already has, or the comparison below
  // would fail.
  HPOINTER start = WinLoadPointer(HWND_DESKTOP, 0, 256);
  EXPECT_EQ(info.icon, start) << "FCF_ICON loads the pointer of the frame id";
  HPOINTER check = WinLoadPointer(HWND_DESKTOP, 0, 300);
  ASSERT_NE(check, 0u);
  // Replaces the icon at run time; the frame must report the new handle and not the one from its
  // creation.
  EXPECT_TRUE(WinSendMsg(frame_, WM_SETICON, static_cast<MPARAM>(check), 0));
  ASSERT_TRUE(QueryFrame(frame_, &info));
  EXPECT_EQ(info.icon, check);
  // Checked first because the next line reads through the pointer.
  ASSERT_NE(QueryPointer(check), nullptr);
  EXPECT_STREQ(QueryPointer(check)->svg, "<svg><circle/></svg>");
  EXPECT_TRUE(WinInvalidateRect(frame_, nullptr, TRUE));
  // An id without a pointer in the resources gives 0 and not a substitute.
  EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, 0, 999), 0u);
}

}  // namespace
