// SPDX-License-Identifier: GPL-2.0-or-later
// The program's own messages on standard error.
//
// Each is one line, "kivro: " and the message, for the terminal, the journal
// or the log a service manager keeps.
// Thread rules: any thread; one message is handed to standard error whole, so
// the lines of different threads never run into each other.
#pragma once

/// Writes "kivro: ", the printf-formatted message and a newline to standard
/// error. The message carries no newline of its own.
void Diagnose(const char *format, ...) __attribute__((format(printf, 1, 2)));

/// As Diagnose, the line starting with the syslog priority when standard
/// error is the journal (journal_stream.h).
void DiagnoseAt(int priority, const char *format, ...) __attribute__((format(printf, 2, 3)));
