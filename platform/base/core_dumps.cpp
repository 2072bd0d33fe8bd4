// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/diagnose.h"

// Makes two independent system calls and gathers their outcome in ok instead of returning early;
// each message takes errno at once, before a later call can overwrite it.
bool DisableCoreDumps() {
  bool ok = true;
  const rlimit none{0, 0};
  if (setrlimit(RLIMIT_CORE, &none) != 0) {
    Diagnose("core dumps cannot be turned off: %s", std::strerror(errno));
    ok = false;
  }
  if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
    Diagnose("the process cannot be marked not dumpable: %s", std::strerror(errno));
    ok = false;
  }
  return ok;
}
