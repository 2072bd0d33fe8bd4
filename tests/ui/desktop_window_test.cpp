// SPDX-License-Identifier: GPL-2.0-or-later
// The program's window on a real X server, as a desktop user handles it:
// a saved place off every screen or at another scale opens on a screen, a
// typed login is saved by each way of closing, a moved window comes back
// where it was put. Driven from outside with xdotool and wmctrl.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/test_files.h"
#include "tests/support/wait_until.h"
#include "tests/ui/ui_fixture.h"

using namespace std::chrono_literals;

namespace {

constexpr const char *kTitle = "Ovinta Client";

struct Geometry {
  long x = 0, y = 0, width = 0, height = 0;
};

// The value after "label:" in xwininfo's report.
long Field(const std::string &info, const std::string &label) {
  const std::size_t at = info.find(label);
  return at == std::string::npos ? -100000 : std::strtol(info.c_str() + at + label.size(), nullptr, 10);
}

class DesktopWindow : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "runs on an X server";
  }
  void TearDown() override {
    if (child_.running()) {
      child_.Signal(SIGKILL);
      child_.WaitExit(20s, nullptr);
    }
    ProgramTest::TearDown();
  }

  /// Starts the program with the profile's [kivro] lines (none: the profile
  /// as the last run left it) and waits for its window.
  void StartProgram(const std::string &lines, const std::vector<std::string> &extra_env = {}) {
    if (!lines.empty()) WriteProfile(KivroProfile(lines));
    std::vector<std::string> env = Environment(true);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    ++starts_;
    log_ = Log(("kivro" + std::to_string(starts_) + ".err").c_str());
    ASSERT_TRUE(child_.Start({KIVRO_PROGRAM}, env, ChildFiles{.out = log_}));
    ASSERT_TRUE(child_.WaitWhileRunning([&] { return !(window_ = Window()).empty(); }, 30s))
        << "the window did not come up: " << ReadFile(log_);
  }
  /// The program's shown window, or "".
  std::string Window() const {
    std::istringstream ids(
        CommandOutput(std::string("xdotool search --onlyvisible --name '^") + kTitle + "$' 2>/dev/null"));
    std::string id;
    ids >> id;
    return id;
  }
  Geometry Place() const {
    const std::string info = CommandOutput("xwininfo -id " + window_ + " 2>/dev/null");
    return {Field(info, "Absolute upper-left X:"), Field(info, "Absolute upper-left Y:"), Field(info, "Width:"),
            Field(info, "Height:")};
  }
  Geometry Screen() const {
    const std::string info = CommandOutput("xwininfo -root 2>/dev/null");
    return {0, 0, Field(info, "Width:"), Field(info, "Height:")};
  }
  void ExpectTitleBarOnTheScreen() const {
    const Geometry p = Place(), s = Screen();
    EXPECT_GE(p.x, 0);
    EXPECT_GE(p.y, 0) << "the title bar is above the screen";
    EXPECT_LE(p.x + p.width, s.width);
    EXPECT_LE(p.y + p.height, s.height);
  }
  void Run(const std::string &command) const { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
  /// Waits for the program's end with code 0.
  void ExpectEnds() {
    int code = -1;
    ASSERT_TRUE(child_.WaitExit(20s, &code)) << "the program kept running: " << ReadFile(log_);
    EXPECT_EQ(code, 0) << ReadFile(log_);
  }
  bool WithWindowManager() const { return std::getenv("KIVRO_WINDOW_MANAGER") != nullptr; }

  ChildProcess child_;
  std::string window_;
  std::string log_;
  int starts_ = 0;
};

// Saved on a monitor that is unplugged now, or with the title bar above the
// screen: the window opens on the screen, and the place it took is saved.
TEST_F(DesktopWindow, a_place_off_every_screen_opens_on_the_screen) {
  struct Case {
    const char *place;
    const char *scale;
  } cases[] = {
      {"X=2000\nY=1500\n", "1"},
      {"X=100\nY=900\nCX=540\nCY=400\n", "1"},
      {"X=-3000\nY=-3000\n", "1"},
      // Fits at scale 1; at scale 2 the frame is twice as high, and its
      // title bar would be above the screen.
      {"X=100\nY=400\nCX=540\nCY=520\n", "2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.place) + "at scale " + c.scale);
    StartProgram(std::string("Hostname=home\nDomain=example.test\n") + c.place,
                 {std::string("QT_SCALE_FACTOR=") + c.scale});
    ExpectTitleBarOnTheScreen();
    ASSERT_TRUE(child_.Signal(SIGTERM));
    ExpectEnds();
    const Geometry s = Screen();
    const long x = std::stol(ProfileValue("X")), y = std::stol(ProfileValue("Y"));
    EXPECT_GE(x, 0) << ProfileFile();
    EXPECT_LT(x, s.width);
    EXPECT_GE(y, 0);
    EXPECT_LE(y + std::stol(ProfileValue("CY")) * std::stol(c.scale), s.height);
  }
}

// The same saved place at scale 1 and 2: the window's left edge and bottom
// edge are at the same spot of the screen, its content twice as large.
TEST_F(DesktopWindow, a_saved_place_keeps_its_spot_at_scale_2) {
  if (WithWindowManager()) GTEST_SKIP() << "the exact spot is the one a bare X server gives";
  const std::string profile = "Hostname=home\nDomain=example.test\nX=200\nY=150\nCX=540\nCY=400\n";
  StartProgram(profile);
  const Geometry at_1 = Place();
  ASSERT_TRUE(child_.Signal(SIGTERM));
  ExpectEnds();
  StartProgram(profile, {"QT_SCALE_FACTOR=2"});
  const Geometry at_2 = Place();
  EXPECT_EQ(at_2.x, at_1.x);
  // Without a window manager the window's top is the frame's; the frame is
  // CY device-independent pixels high.
  EXPECT_NEAR(at_2.y + 2 * 400, at_1.y + 400, 2) << "the bottom edge moved";
  EXPECT_NEAR(at_2.width, 2 * at_1.width, 4);
  ExpectTitleBarOnTheScreen();
  ASSERT_TRUE(child_.Signal(SIGTERM));
  ExpectEnds();
  EXPECT_EQ(ProfileValue("X"), "200") << ProfileFile();
  EXPECT_EQ(ProfileValue("Y"), "150");
}

// A login typed and not left, closed by the close button (through the
// window manager) and by F3: saved each time. (A signal comes in no order
// with the X server's key events; MainWindowTypedClose posts its WM_CLOSE
// after typing on the window system itself.)
TEST_F(DesktopWindow, a_typed_login_is_saved_by_each_way_of_closing) {
  if (!WithWindowManager()) GTEST_SKIP() << "needs a window manager to focus and close the window";
  for (const char *way : {"close_button", "f3"}) {
    SCOPED_TRACE(way);
    StartProgram("Hostname=home\nDomain=example.test\n");
    Run("xdotool windowactivate --sync " + window_);
    // The notebook's tabs have the focus; the login field is the next stop.
    Run("xdotool key --clearmodifiers Tab");
    Run(std::string("xdotool type --delay 5 typed-") + way);
    if (std::string(way) == "close_button") {
      Run("wmctrl -i -c " + window_);
    } else {
      Run("xdotool key --clearmodifiers F3");
    }
    ExpectEnds();
    EXPECT_EQ(ProfileValue("Login"), std::string("typed-") + way) << ReadFile(log_);
  }
}

// Moved by the user, closed, started again: the window comes back where it
// was moved to.
TEST_F(DesktopWindow, a_moved_window_comes_back_where_it_was_moved) {
  if (!WithWindowManager()) GTEST_SKIP() << "a move through a window manager";
  StartProgram("Hostname=home\nDomain=example.test\nX=60\nY=60\nCX=540\nCY=400\n");
  const Geometry before = Place();
  Run("xdotool windowmove " + window_ + " 300 120");
  ASSERT_TRUE(WaitUntil([&] { return Place().x != before.x; }, 20s)) << "the window did not move";
  const Geometry moved = Place();
  Run("wmctrl -i -c " + window_);
  ExpectEnds();
  EXPECT_NE(ProfileValue("X"), "60") << "the move was not saved: " << ProfileFile();
  StartProgram("");
  const Geometry again = Place();
  EXPECT_EQ(again.x, moved.x);
  EXPECT_EQ(again.y, moved.y);
  ASSERT_TRUE(child_.Signal(SIGTERM));
  ExpectEnds();
}

}  // namespace
