// SPDX-License-Identifier: GPL-2.0-or-later
// Standard error as the systemd journal's stream.
//
// When JOURNAL_STREAM names the device and inode of standard error, the
// journal reads a leading "<N>" on a line as its syslog priority; then each
// line the program writes starts with one. On a terminal or a file nothing is
// added.
// Thread rules: any thread; the answer is worked out once and kept.
#pragma once

/// Syslog priorities the program's lines carry.
inline constexpr int kPriorityError = 3;    // background updating stopped
inline constexpr int kPriorityWarning = 4;  // a passing fault, tried again
inline constexpr int kPriorityNotice = 5;   // worth knowing: what starts background updating
inline constexpr int kPriorityInfo = 6;     // a success

/// True when standard error is the journal's stream.
bool StderrIsJournal();

/// "<N>" for the priority when standard error is the journal, else "".
const char *JournalPrefix(int priority);

/// Forgets the kept answer, so the next call looks again (tests only).
void ResetJournalStreamForTesting();
