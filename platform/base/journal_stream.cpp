// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/journal_stream.h"

#include <sys/stat.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace {

// -1 not yet known, 0 no, 1 yes.
std::atomic<int> is_journal_{-1};

// JOURNAL_STREAM is "DEVICE:INODE" in decimal, as systemd sets it for the
// stream it connects to standard output and error.
bool NamesStderr(const char *value) {
  if (value == nullptr || value[0] == '\0') return false;
  std::uintmax_t device = 0;
  std::uintmax_t inode = 0;
  char rest = 0;
  if (std::sscanf(value, "%" SCNuMAX ":%" SCNuMAX "%c", &device, &inode, &rest) != 2) return false;
  struct stat st {};
  if (fstat(2, &st) != 0) return false;
  return static_cast<std::uintmax_t>(st.st_dev) == device && static_cast<std::uintmax_t>(st.st_ino) == inode;
}

}  // namespace

bool StderrIsJournal() {
  int known = is_journal_.load();
  if (known < 0) {
    known = NamesStderr(std::getenv("JOURNAL_STREAM")) ? 1 : 0;
    is_journal_.store(known);
  }
  return known == 1;
}

const char *JournalPrefix(int priority) {
  if (!StderrIsJournal()) return "";
  switch (priority) {
    case kPriorityError: return "<3>";
    case kPriorityWarning: return "<4>";
    case kPriorityNotice: return "<5>";
    case kPriorityInfo: return "<6>";
    default: return "<5>";
  }
}

void ResetJournalStreamForTesting() { is_journal_.store(-1); }
