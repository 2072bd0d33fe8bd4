// SPDX-License-Identifier: GPL-2.0-or-later
// One window per profile on a display: a second start opens the running
// instance's window and exits 0; a hidden start without a tray says how to
// open it. The program itself runs, on a real X server.
#include "ui/second_start.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/test_files.h"
#include "tests/support/wait_until.h"
#include "tests/ui/ui_fixture.h"

using namespace std::chrono_literals;

namespace {

/// True when the X server shows a top-level window titled title.
bool WindowViewable(const std::string &title) {
  const std::string tree = CommandOutput("xwininfo -root -tree 2>/dev/null");
  const std::string quoted = "\"" + title + "\"";
  for (std::size_t at = tree.find(quoted); at != std::string::npos; at = tree.find(quoted, at + 1)) {
    const std::size_t line = tree.rfind('\n', at) + 1;
    const std::string id = tree.substr(line, tree.find(' ', tree.find_first_not_of(' ', line)) - line);
    if (CommandOutput("xwininfo -id " + id + " 2>/dev/null").find("Map State: IsViewable") != std::string::npos)
      return true;
  }
  return false;
}

class SecondStartOnADisplay : public ProgramTest {};

TEST_F(SecondStartOnADisplay, opens_the_hidden_window_of_the_running_instance_and_exits_0) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs on an X server";
  WriteProfile(KivroProfile("Hostname=home\nDomain=example.test\n"));
  ChildProcess first;
  ASSERT_TRUE(first.Start({KIVRO_PROGRAM, "/HIDE"}, Environment(true), ChildFiles{.out = Log("first.err")}));
  // No tray on a bare X server: the hidden start says how to open it.
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(Log("first.err")).find("no system tray") != std::string::npos; }, 20s))
      << ReadFile(Log("first.err"));
  const std::string name = "@" + InstanceSocketName();
  ASSERT_TRUE(WaitUntil([&] { return CommandOutput("cat /proc/net/unix").find(name) != std::string::npos; }, 20s))
      << "the first instance does not listen: " << ReadFile(Log("first.err"));
  EXPECT_FALSE(WindowViewable("Ovinta Client"));

  ChildProcess second;
  ASSERT_TRUE(second.Start({KIVRO_PROGRAM}, Environment(true), ChildFiles{.out = Log("second.err")}));
  int code = -1;
  ASSERT_TRUE(second.WaitExit(20s, &code)) << "the second start kept running";
  EXPECT_EQ(code, 0);
  EXPECT_NE(ReadFile(Log("second.err")).find("opened the window of the running instance"), std::string::npos)
      << ReadFile(Log("second.err"));
  EXPECT_TRUE(WaitUntil([] { return WindowViewable("Ovinta Client"); }, 20s)) << "the window did not come up";

  ASSERT_TRUE(first.Signal(SIGTERM));
  ASSERT_TRUE(first.WaitExit(20s, &code)) << ReadFile(Log("first.err"));
  EXPECT_EQ(code, 0);
}

}  // namespace
