// SPDX-License-Identifier: GPL-2.0-or-later
// LogRetry: the logbook line that says when a passing fault is tried again.
// Thread rules: UI thread only.
#pragma once

#include "platform/pm/pm_types.h"

/// Writes "Next try at <time>." for a try minutes from now, the time in the
/// country's time format, to the logbook and standard error (journal
/// priority warning).
void LogRetry(HWND logbook, int minutes);

/// The time of day minutes after h:m:s, into out[size] as a time stamp shows
/// it (without its trailing space). Returns the length written.
unsigned FormatNextTry(char *out, unsigned size, int hours, int minutes, int seconds, int later_minutes,
                       bool twenty_four_hours, const char *separator);
