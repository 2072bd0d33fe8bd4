// SPDX-License-Identifier: GPL-2.0-or-later
// LogResult: turns one UpdateResult into one logbook line.
//
// The line is an optional time stamp in the user's country format and the
// result's message from the string table, filled with the name, address,
// account, interface, service host or error text it needs. With a stamp the
// line goes in at the top of the logbook, so the newest line comes first. The
// same text (without the line end) goes to standard error.
// Thread rules: UI thread only.
#pragma once

#include <cstddef>

#include "platform/pm/pm_types.h"
#include "state/update_result.h"

/// Writes the line for result to the logbook window and returns the failure
/// flag: 0 for a success (0, 1, 11, 12), 1 for every other result.
int LogResult(HWND logbook, UpdateResult result, const char *name);

/// Writes one line of text to the logbook (at the top, after the time stamp)
/// and to standard error, there with the syslog priority when standard error
/// is the journal (journal_stream.h).
void WriteLogLine(HWND logbook, const char *text, int priority);

/// The text of the latest line written, without its time stamp; "" before
/// the first.
const char *LatestLogText();

/// As LogResult, with the error text of error_number in place of the calling
/// thread's errno: a result the worker posts carries the number its failing
/// call left on the worker's thread. Error number 0 (no call failed) leaves
/// the error text out, with the parentheses around it. retried tells a failure that is tried
/// again from one that stops background updating; the journal files them
/// under different priorities.
int LogResult(HWND logbook, UpdateResult result, const char *name, int error_number, bool retried = false);

/// The time stamp for h:m:s as the country settings ask for it, with its
/// trailing space, into out[size]. Returns the length written.
std::size_t FormatTimeStamp(char *out, std::size_t size, int hours, int minutes, int seconds, bool twenty_four_hours,
                            const char *separator);
