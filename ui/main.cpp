// SPDX-License-Identifier: GPL-2.0-or-later
#include <unistd.h>

#include <cstdio>

#include "platform/base/core_dumps.h"
#include "ui/command_line.h"
#include "ui/start_up.h"

// The worker thread is never stopped; it ends with the process. The process
// therefore ends here at once, without running static destructors while the
// worker may still be using what they would tear down.
int main(int argc, char **argv) {
  // Before anything holds the password: no core dump and no other process of
  // the user may read it out of memory.
  DisableCoreDumps();
  if (const int answered = AnswerCommandLine(argc, argv); answered >= 0) return answered;
  const int code = KivroMain(argc, argv);
  std::fflush(nullptr);
  _exit(code);
}
