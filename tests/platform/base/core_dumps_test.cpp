// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/core_dumps.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "tests/support/test_files.h"

namespace {

// What the program and its tests read of the process itself keeps working
// once it is not dumpable: its own /proc entries stay open to it.
TEST(CoreDumps, are_off_and_the_process_still_reads_its_own_proc_entries) {
  ASSERT_TRUE(DisableCoreDumps());
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &limit), 0);
  EXPECT_EQ(limit.rlim_cur, 0u);
  EXPECT_EQ(limit.rlim_max, 0u) << "a hard limit above 0 lets the process raise it again";
  EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);

  char exe[PATH_MAX];
  EXPECT_GT(readlink("/proc/self/exe", exe, sizeof exe), 0) << "the module loader finds the program's folder so";
  DIR *fds = opendir("/proc/self/fd");
  EXPECT_NE(fds, nullptr);
  if (fds != nullptr) closedir(fds);
  EXPECT_FALSE(ReadFile("/proc/self/environ").empty());

  // Again: a limit of 0 stays within a hard limit of 0.
  EXPECT_TRUE(DisableCoreDumps());
}

}  // namespace
