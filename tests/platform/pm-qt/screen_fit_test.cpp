// SPDX-License-Identifier: GPL-2.0-or-later
// Where a frame goes on the screens there are now.
#include "platform/pm-qt/screen_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivro_qt {
namespace {

constexpr LONG kTitle = 30;

// A 1280x1024 screen at the given ratio whose bottom 24 device pixels a panel takes.
ScreenArea Screen(LONG device_x, double ratio = 1.0) {
  const LONG cx = static_cast<LONG>(1280 / ratio), cy = static_cast<LONG>(1024 / ratio);
  const LONG panel = static_cast<LONG>(24 / ratio);
  return ScreenArea{TopLeftRect{device_x, 0, cx, cy}, TopLeftRect{device_x, 0, cx, cy - panel}, ratio};
}

struct PlaceCase {
  const char *label;
  std::vector<ScreenArea> screens;
  LONG x, y, cx, cy;  // the saved place: device pixels, bottom left; device-independent size
  TopLeftRect outer;  // where it is shown, device-independent, top left
  int screen;
  bool fitted;
};

class ScreenFitPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ScreenFitPlace, the_frame_opens_on_a_screen) {
  const PlaceCase &c = GetParam();
  const FramePlacement p = PlaceFrame(c.screens, c.x, c.y, c.cx, c.cy, kTitle);
  EXPECT_EQ(p.outer, c.outer) << p.outer.x << "," << p.outer.y << " " << p.outer.width << "x" << p.outer.height;
  EXPECT_EQ(p.screen, c.screen);
  EXPECT_EQ(p.fitted, c.fitted);
  // Where it is shown, read back, is the place the program saves.
  LONG x = 0, y = 0;
  DesktopPlaceOf(c.screens, p.screen, p.outer, &x, &y);
  if (!c.fitted) {
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
  const FramePlacement again = PlaceFrame(c.screens, x, y, p.outer.width, p.outer.height, kTitle);
  EXPECT_EQ(again.outer, p.outer) << "the place read back does not open there again";
  EXPECT_FALSE(again.fitted);
}

INSTANTIATE_TEST_SUITE_P(
    ScreenFit, ScreenFitPlace,
    ::testing::Values(
        PlaceCase{"on_the_screen_kept", {Screen(0)}, 100, 200, 540, 400, {100, 424, 540, 400}, 0, false},
        // The same device place at scale 2: the same spot on the screen,
        // the content twice as large.
        PlaceCase{"at_scale_2_the_same_spot", {Screen(0, 2.0)}, 100, 200, 270, 200, {50, 212, 270, 200}, 0, false},
        PlaceCase{"at_scale_1_5_the_same_spot", {Screen(0, 1.5)}, 150, 300, 360, 266, {100, 216, 360, 266}, 0, false},
        PlaceCase{
            "title_bar_above_the_screen_moved_down", {Screen(0)}, 100, 900, 540, 400, {100, 0, 540, 400}, 0, true},
        // Saved on a monitor that is unplugged now.
        PlaceCase{"off_every_screen_onto_the_nearest", {Screen(0)}, 2000, 1500, 540, 400, {740, 0, 540, 400}, 0, true},
        PlaceCase{"below_the_screen_moved_up", {Screen(0)}, 300, -600, 540, 400, {300, 600, 540, 400}, 0, true},
        PlaceCase{"larger_than_the_screen_shrunk", {Screen(0)}, 0, 0, 2000, 1500, {0, 0, 1280, 1000}, 0, true},
        PlaceCase{
            "a_grip_of_the_title_bar_is_enough", {Screen(0)}, 1200, 200, 540, 400, {1200, 424, 540, 400}, 0, false},
        PlaceCase{"less_than_a_grip_moved_in", {Screen(0)}, 1250, 200, 540, 400, {740, 424, 540, 400}, 0, true},
        PlaceCase{"title_bar_under_the_panel_moved", {Screen(0)}, 100, -380, 540, 400, {100, 600, 540, 400}, 0, true},
        PlaceCase{"on_the_second_screen_kept",
                  {Screen(0), Screen(1280)},
                  2000,
                  200,
                  540,
                  400,
                  {2000, 424, 540, 400},
                  1,
                  false},
        PlaceCase{"beyond_the_second_screen_onto_it",
                  {Screen(0), Screen(1280)},
                  3000,
                  200,
                  540,
                  400,
                  {2020, 424, 540, 400},
                  1,
                  true}),
    [](const auto &p) { return std::string(p.param.label); });

TEST(ScreenFit, without_fitting_the_place_is_only_converted) {
  const FramePlacement p = PlaceFrame({Screen(0)}, 100, 900, 540, 400, kTitle, false);
  EXPECT_EQ(p.outer, (TopLeftRect{100, -276, 540, 400}));
  EXPECT_FALSE(p.fitted);
}

TEST(ScreenFit, no_screens_place_nothing) {
  const FramePlacement p = PlaceFrame({}, 100, 200, 540, 400, kTitle);
  EXPECT_EQ(p.screen, -1);
  EXPECT_FALSE(p.fitted);
}

}  // namespace
}  // namespace kivro_qt
