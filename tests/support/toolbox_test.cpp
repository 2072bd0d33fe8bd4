// SPDX-License-Identifier: GPL-2.0-or-later
// The test toolbox itself: a fault here would let other tests pass that
// should fail (a wait that reports a condition the child never reached, a
// variable not put back, a folder left behind).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/percent_encoding.h"
#include "tests/support/scoped_base_env.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Puts each helper through its normal path and its edge cases, mostly with real files, variables
// and /bin/sh children. The guards are tested by scope: an inner block holds the object, and the
// check after the block sees what its destructor did. Tests that start a child give it a temp
// folder of its own for the output.
TEST(Toolbox, a_temp_folder_goes_with_everything_in_it) {
  std::string path;
  {
    const TempFolder folder("kivro-toolbox");
    path = folder.path();
    std::filesystem::create_directories(folder.File("a/b"));
    // Removing a file takes write permission on its folder, not on the file, so a read-only file
    // must go as well.
    WriteFile(folder.File("a/b/c"), "x", 0400);
    EXPECT_EQ(ModeOf(folder.File("a/b/c")), 0400);
    EXPECT_EQ(ReadFile(folder.File("a/b/c")), "x");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Walks through unset, "one", removed, "one", changed, "one" and unset again; each closing brace
// must bring back the state before its block, and an absent variable must come back absent, not
// empty.
TEST(Toolbox, a_scoped_variable_puts_back_a_value_and_an_absence) {
  unsetenv("KIVRO_TOOLBOX_TEST");
  {
    const ScopedEnv set("KIVRO_TOOLBOX_TEST", "one");
    EXPECT_STREQ(getenv("KIVRO_TOOLBOX_TEST"), "one");
    {
      const ScopedEnv removed("KIVRO_TOOLBOX_TEST", nullptr);
      EXPECT_EQ(getenv("KIVRO_TOOLBOX_TEST"), nullptr);
    }
    EXPECT_STREQ(getenv("KIVRO_TOOLBOX_TEST"), "one");
    {
      // Without a value the guard still has to undo what the test itself does to the variable with
      // setenv.
      const ScopedEnv kept("KIVRO_TOOLBOX_TEST");
      setenv("KIVRO_TOOLBOX_TEST", "changed", 1);
    }
    EXPECT_STREQ(getenv("KIVRO_TOOLBOX_TEST"), "one");
  }
  EXPECT_EQ(getenv("KIVRO_TOOLBOX_TEST"), nullptr);
}

// A death by signal is reported the shell's way, as 128 plus the signal number: SIGTERM is 15, so
// the third case expects 143. "$$" is the shell's own pid, so the shell ends itself.
TEST(Toolbox, a_child_reports_its_exit_code_or_the_signal_that_ended_it) {
  const TempFolder folder("kivro-toolbox");
  const struct {
    const char *script;
    int code;
  } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -TERM $$", 128 + SIGTERM}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.script);
    ChildProcess child;
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", c.script}, {}, ChildFiles{.out = folder.File("out")}));
    int code = -1;
    ASSERT_TRUE(child.WaitExit(seconds(10), &code));
    EXPECT_EQ(code, c.code);
    EXPECT_FALSE(child.running());
  }
}

TEST(Toolbox, a_child_gets_its_folder_environment_and_streams) {
  const TempFolder folder("kivro-toolbox");
  WriteFile(folder.File("in"), "from stdin\n");
  // Text already in the file shows that append adds the child's "oops" behind it instead of
  // truncating.
  WriteFile(folder.File("err"), "kept\n");
  ChildProcess child;
  ASSERT_TRUE(child.Start({"/bin/sh", "-c", "pwd; echo $ONLY; cat; echo oops >&2"}, {"ONLY=this"},
                          ChildFiles{.in = folder.File("in"),
                                     .out = folder.File("out"),
                                     .err = folder.File("err"),
                                     .append = true,
                                     .cwd = folder.path()}));
  int code = -1;
  ASSERT_TRUE(child.WaitExit(seconds(10), &code));
  EXPECT_EQ(code, 0);
  // The child's environment holds just ONLY, so its pwd has no PWD to go by and prints the
  // resolved path; canonical resolves symbolic links in the expected path too.
  EXPECT_EQ(ReadFile(folder.File("out")), std::filesystem::canonical(folder.path()).string() + "\nthis\nfrom stdin\n");
  EXPECT_EQ(ReadFile(folder.File("err")), "kept\noops\n");
}

TEST(Toolbox, a_wait_while_running_fails_when_the_child_ends_first) {
  const TempFolder folder("kivro-toolbox");
  ChildProcess child;
  ASSERT_TRUE(child.Start({"/bin/sh", "-c", "exit 0"}, {}, ChildFiles{.out = folder.File("out")}));
  // The condition never holds, so the wait can end only through the child's exit or the guard.
  // WaitExit must still succeed afterwards, also without a place for the code.
  EXPECT_FALSE(child.WaitWhileRunning([] { return false; }, seconds(10)));
  EXPECT_TRUE(child.WaitExit(seconds(10), nullptr));
}

TEST(Toolbox, a_child_that_outlives_its_guard_is_reported_and_killed_with_its_object) {
  const TempFolder folder("kivro-toolbox");
  pid_t pid = -1;
  {
    ChildProcess child;
    // exec turns the shell into sleep, so pid is the sleeping process itself and no grandchild is
    // left when it is killed.
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", "exec sleep 60"}, {}, ChildFiles{.out = folder.File("out")}));
    pid = child.pid();
    int code = -1;
    EXPECT_FALSE(child.WaitExit(milliseconds(50), &code));
    EXPECT_TRUE(child.running());
  }
  // Signal 0 delivers nothing and only asks whether the pid exists. A killed child that nobody has
  // waited for still exists as a zombie, so this also checks that it was reaped.
  EXPECT_NE(kill(pid, 0), 0) << "the child outlived its object";
}

TEST(Toolbox, a_program_that_is_not_there_does_not_start) {
  const TempFolder folder("kivro-toolbox");
  ChildProcess child;
  EXPECT_FALSE(child.Start({folder.File("missing")}, {}, ChildFiles{.out = folder.File("out")}));
  EXPECT_FALSE(child.running());
}

TEST(Toolbox, a_scoped_base_env_puts_back_the_one_before_also_when_nested) {
  BaseEnv outer_env;
  BaseEnv inner_env;
  BaseEnv *const before = &CurrentBaseEnv();
  {
    const ScopedBaseEnv outer(&outer_env);
    EXPECT_EQ(&CurrentBaseEnv(), &outer_env);
    {
      const ScopedBaseEnv inner(&inner_env);
      EXPECT_EQ(&CurrentBaseEnv(), &inner_env);
    }
    EXPECT_EQ(&CurrentBaseEnv(), &outer_env);
    {
      // nullptr selects the default environment, not the one that was current before.
      const ScopedBaseEnv none(nullptr);
      EXPECT_EQ(&CurrentBaseEnv(), &DefaultBaseEnv());
    }
    EXPECT_EQ(&CurrentBaseEnv(), &outer_env);
  }
  EXPECT_EQ(&CurrentBaseEnv(), before);
}

TEST(Toolbox, percent_encoding_keeps_only_the_unreserved_characters_and_decodes_back) {
  struct Case {
    std::string text;
    std::string encoded;
  };
  // The third text needs its explicit length, since it begins with a NUL byte that would end a C
  // string at once. The last one shows that UTF-8 is encoded byte by byte.
  const Case cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b&c=d+e/f?%", "a%20b%26c%3Dd%2Be%2Ff%3F%25"},
      {std::string("\0\x7f\xff", 3), "%00%7F%FF"},
      {"\xc3\xa4", "%C3%A4"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(PercentEncoded(c.text), c.encoded);
    EXPECT_EQ(PercentDecoded(c.encoded), c.text) << c.encoded;
  }
  // Lower-case hex digits decode too; a "%" without two hex digits stays.
  EXPECT_EQ(PercentDecoded("%3d%c3%a4"), "=\xc3\xa4");
  EXPECT_EQ(PercentDecoded("100%"), "100%");
  EXPECT_EQ(PercentDecoded("%4"), "%4");
  // A bad escape stays as it is and decoding goes on behind it: "%41" still becomes "A".
  EXPECT_EQ(PercentDecoded("%zz%41"), "%zzA");
}

}  // namespace
