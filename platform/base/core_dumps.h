// SPDX-License-Identifier: GPL-2.0-or-later
// Keeping the process's memory out of core dumps and away from other
// processes of the user.
//
// The password lives in memory in the clear while the program runs; a core
// dump would write it to disk, and a debugger or /proc/PID/mem of the same
// user could read it. DisableCoreDumps sets RLIMIT_CORE to 0 (soft and hard,
// so it cannot be raised again) and marks the process not dumpable, which
// also keeps ptrace and /proc/PID/mem of other processes of the user away
// (the process's own /proc/self stays readable to it).
// Thread rules: call once, first thing in main, before any thread exists.
#pragma once

/// Turns core dumps off for the process. False when one of the two steps
/// failed; the reason is on standard error and the other step is still made.
bool DisableCoreDumps();
