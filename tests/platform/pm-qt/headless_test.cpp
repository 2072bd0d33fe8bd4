// SPDX-License-Identifier: GPL-2.0-or-later
// Without a display the program never opens the Qt module, so Qt is never
// loaded; with one, the window system finds the module beside the program.
// This executable links no Qt itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/pm/pm_win.h"
#include "tests/support/test_files.h"

namespace {

std::string Maps() { return ReadFile("/proc/self/maps"); }

MRESULT Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

void ShowAWindow(HAB hab) {
  WinRegisterClass(hab, "Plain", Proc, 0, 0);
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER;
  HWND client = 0;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Plain", "t", 0, 0, 1, &client);
  ASSERT_NE(frame, 0u);
  EXPECT_TRUE(WinSetWindowPos(frame, 0, 10, 10, 300, 200, SWP_SIZE | SWP_MOVE | SWP_SHOW));
  WinDestroyWindow(frame);
}

TEST(Headless, without_a_display_the_module_is_never_opened) {
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
  HAB hab = WinInitialize(0);
  ASSERT_NE(hab, 0u);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  ShowAWindow(hab);
  EXPECT_FALSE(WinQueryDisplayActive());
  const std::string maps = Maps();
  EXPECT_EQ(maps.find("kivro-pm-qt"), std::string::npos);
  EXPECT_EQ(maps.find("libQt6"), std::string::npos);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
}

TEST(Headless, a_display_that_does_not_answer_leaves_the_program_headless) {
  // Qt would end the process when its platform cannot connect; the module
  // finds out first and declines.
  struct Case {
    const char *display, *wayland, *platform;
  } cases[] = {
      {":187", nullptr, nullptr},         // a stale X display, as over ssh
      {":187", nullptr, "xcb"},           // the same, with the platform named
      {nullptr, "wayland-187", nullptr},  // Wayland without Qt's Wayland support
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.display ? c.display : c.wayland);
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
    if (c.display) setenv("DISPLAY", c.display, 1);
    if (c.wayland) setenv("WAYLAND_DISPLAY", c.wayland, 1);
    if (c.platform) setenv("QT_QPA_PLATFORM", c.platform, 1);
    HAB hab = WinInitialize(0);
    ASSERT_NE(hab, 0u);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    EXPECT_FALSE(WinQueryDisplayActive());
    ShowAWindow(hab);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  }
}

TEST(Headless, with_a_display_the_module_beside_the_program_is_loaded) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  HAB hab = WinInitialize(0);
  ASSERT_NE(hab, 0u);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  ShowAWindow(hab);
  EXPECT_TRUE(WinQueryDisplayActive());
  const std::string maps = Maps();
  EXPECT_NE(maps.find("kivro-pm-qt.so"), std::string::npos);
  EXPECT_NE(maps.find("libQt6Widgets"), std::string::npos);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
}

}  // namespace
