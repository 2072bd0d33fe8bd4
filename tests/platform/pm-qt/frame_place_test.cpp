// SPDX-License-Identifier: GPL-2.0-or-later
// A frame's place on Qt's screens: saved places in device pixels keep their
// spot at any scale, a frame shown or opened off every screen comes onto
// one, and where the user moves it reaches the window system in device
// pixels. Runs offscreen at scale 1 and 2.
#include <cmath>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "tests/platform/pm-qt/qt_fixture.h"

namespace {

class FramePlaceTest : public QtDisplayTest {
 protected:
  void SetUp() override {
    QtDisplayTest::SetUp();
    screen_ = QGuiApplication::primaryScreen();
    ASSERT_NE(screen_, nullptr);
    ratio_ = screen_->devicePixelRatio();
    device_cy_ = std::lround(screen_->geometry().height() * ratio_);
    // A frame without a client: no content asks for a size of its own.
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON;
    HWND client = 0;
    second_ = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "", "", 0, 0, kFrameId, &client);
    ASSERT_NE(second_, 0u);
  }
  void TearDown() override {
    if (second_ != 0) WinDestroyWindow(second_);
    QtDisplayTest::TearDown();
  }
  /// The frame placed and shown, once Qt shows it.
  QWidget *ShowAt(LONG x, LONG y, LONG cx, LONG cy) {
    EXPECT_TRUE(WinSetWindowPos(second_, HWND_TOP, x, y, cx, cy, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE));
    Pump();
    QWidget *w = WidgetOf(second_);
    EXPECT_NE(w, nullptr);
    if (w != nullptr) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
    }
    return w;
  }
  SWP Place() const {
    SWP swp{};
    WinQueryWindowPos(second_, &swp);
    return swp;
  }
  /// The window system's place of a frame shown at top_left, cy high.
  void ExpectPlaceOf(QPoint top_left, LONG cy) const {
    const SWP swp = Place();
    EXPECT_EQ(swp.x, std::lround(top_left.x() * ratio_));
    EXPECT_EQ(swp.y, device_cy_ - std::lround(top_left.y() * ratio_) - std::lround(cy * ratio_));
  }
  void ExpectOnTheScreen(QWidget *w) const {
    const QRect free = screen_->availableGeometry();
    const QRect frame = w->frameGeometry();
    EXPECT_TRUE(free.contains(frame.topLeft())) << frame.x() << "," << frame.y();
    EXPECT_LE(frame.width(), free.width());
    EXPECT_LE(frame.height(), free.height());
  }

  QScreen *screen_ = nullptr;
  double ratio_ = 1;
  LONG device_cy_ = 0;
  HWND second_ = 0;
};

TEST_F(FramePlaceTest, a_place_in_device_pixels_keeps_its_spot_at_any_scale) {
  QWidget *w = ShowAt(200, 100, 150, 120);
  ASSERT_NE(w, nullptr);
  const QPoint expected(std::lround(200 / ratio_), std::lround((device_cy_ - 100 - 120 * ratio_) / ratio_));
  EXPECT_EQ(w->frameGeometry().topLeft(), expected) << "at ratio " << ratio_;
  const SWP swp = Place();
  EXPECT_EQ(swp.x, 200) << "a place that fits is kept";
  EXPECT_EQ(swp.y, 100);
}

TEST_F(FramePlaceTest, a_frame_shown_off_every_screen_opens_on_one) {
  const LONG far = 20 * device_cy_;
  QWidget *w = ShowAt(far, far, 150, 120);
  ASSERT_NE(w, nullptr);
  ExpectOnTheScreen(w);
  ExpectPlaceOf(w->frameGeometry().topLeft(), Place().cy);
}

TEST_F(FramePlaceTest, a_frame_larger_than_the_screen_is_shrunk_onto_it) {
  const QRect free = screen_->availableGeometry();
  QWidget *w = ShowAt(0, 0, free.width() * 2, free.height() * 2);
  ASSERT_NE(w, nullptr);
  ExpectOnTheScreen(w);
  EXPECT_LE(Place().cx, free.width());
  EXPECT_LE(Place().cy, free.height());
}

// A frame the program moved off the screens while shown stays there until
// it is opened (a second start): then it comes onto a screen.
TEST_F(FramePlaceTest, opening_a_frame_off_the_screens_brings_it_onto_one) {
  QWidget *w = ShowAt(40, 40, 150, 120);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(WinSetWindowPos(second_, 0, -5000, 40, 0, 0, SWP_MOVE));
  Pump();
  EXPECT_LT(Place().x, -4000) << "a frame already shown was moved behind the program's back";
  WinSendMsg(second_, WM_SYSCOMMAND, static_cast<MPARAM>(SC_OPEN), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
  Pump();
  ExpectOnTheScreen(w);
  ExpectPlaceOf(w->frameGeometry().topLeft(), Place().cy);
}

TEST_F(FramePlaceTest, a_move_by_the_user_reaches_the_window_system_in_device_pixels) {
  QWidget *w = ShowAt(40, 40, 150, 120);
  ASSERT_NE(w, nullptr);
  w->move(30, 20);
  Pump();
  ExpectPlaceOf(QPoint(30, 20), 120);
  EXPECT_EQ(Place().cx, 150) << "the size stays device-independent";
}

}  // namespace
