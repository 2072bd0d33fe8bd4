// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/beep.h"

#include <unistd.h>

#include "platform/base/base_env.h"

void BaseEnv::Bell(ULONG /*frequency*/, ULONG /*duration_ms*/) {
  if (isatty(STDERR_FILENO) == 1) {
    const char bel = '\a';
    // A bell that cannot be written is no failure of the beep.
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, &bel, 1);
  }
}

APIRET DosBeep(ULONG frequency, ULONG duration_ms) {
  if (frequency < 37 || frequency > 32767) return ERROR_INVALID_FREQUENCY;
  CurrentBaseEnv().Bell(frequency, duration_ms);
  return NO_ERROR;
}
