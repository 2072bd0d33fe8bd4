#include "platform/base/beep.h"

#include <unistd.h>

#include <atomic>

namespace {

std::atomic<ULONG> beep_count_{0};

}  // namespace

APIRET DosBeep(ULONG frequency, ULONG /*duration_ms*/) {
  if (frequency < 37 || frequency > 32767) return ERROR_INVALID_FREQUENCY;
  beep_count_.fetch_add(1);
  if (isatty(STDERR_FILENO) == 1) {
    const char bel = '\a';
    // A bell that cannot be written is no failure of the beep.
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, &bel, 1);
  }
  return NO_ERROR;
}

ULONG BeepCountForTesting() { return beep_count_.load(); }
