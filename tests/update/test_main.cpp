// SPDX-License-Identifier: GPL-2.0-or-later
// The worker thread lives until its process ends, as in the program: the
// process ends here without running static destructors under its feet.
#include <unistd.h>

#include <cstdio>

#include "tests/support/selected_tests.h"

int main(int argc, char **argv) {
  const int result = RunSelectedTests(argc, argv);
  std::fflush(nullptr);
  _exit(result);
}
