// SPDX-License-Identifier: GPL-2.0-or-later
// What the service manager (systemd) is told: READY=1 once the program is up,
// STATUS= the Status page's story in one line, and the watchdog's pings from
// the message loop, so a loop that hangs gets the program restarted (a manual
// update, which holds the loop for its transaction, is no hang).
//
// Nothing of it runs unless NOTIFY_SOCKET names a socket.
// Thread rules: UI thread only; the watchdog's ticking thread is this file's.
#pragma once

/// Remembers the latest report of the Status page: its failure flag (0 for a
/// success) and its logbook text.
void NoteServiceReport(int flag, const char *text);

/// Adds a line to the latest report: for a retried failure, the line that
/// says when the next try is.
void AddToServiceReport(const char *text);

/// Sends STATUS= from the Status page's texts: "<state>: <name> at <address>"
/// until the first report and after a success, "<state>: <report>" after a
/// failure. The address is both where the page shows both ("192.0.2.1,
/// 2001:db8::1"). A text already sent is not sent again.
void TellServiceManagerStatus(const char *state_word, const char *name, const char *address);

/// Tells the service manager that the program is up (READY=1 and the status)
/// and, when it watches, starts the watchdog: an object window that answers
/// a tick posted at half the watchdog's time-out with WATCHDOG=1. A tick the
/// message loop does not answer sends nothing, so a hung loop is restarted.
/// REQUIRES: the window system is up on this thread.
void TellServiceManagerReady(const char *state_word, const char *name, const char *address);

/// Called as a manual update begins and when it has ended: meanwhile the
/// message loop cannot answer the watchdog's ticks, so the ticking thread
/// pings in its place, for as long as the update's time-outs let it run.
void ManualUpdateBegins();
void ManualUpdateEnds();

/// Tells the service manager that the program is ending (STOPPING=1).
void TellServiceManagerStopping();
