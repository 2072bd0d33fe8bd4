// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/selected_tests.h"

#include <gtest/gtest.h>

#include <cstdio>

int RunSelectedTests(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // Listing runs no test, so it must return before the count is checked.
  if (GTEST_FLAG_GET(list_tests)) return result;
  // Checked after the run because RUN_ALL_TESTS applies the filter; before it, the count would not
  // yet reflect the selection.
  if (::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
    std::fprintf(stderr,
                 "%s: no test matches --gtest_filter=%s; if the CTest entry is new, this "
                 "executable is older than it: build the whole tree (cmake --build <tree>)\n",
                 argv[0], GTEST_FLAG_GET(filter).c_str());
    return 1;
  }
  return result;
}
