// SPDX-License-Identifier: GPL-2.0-or-later
// Process signals as window messages.
//
// SIGTERM, SIGINT and SIGHUP close the program: every network transaction in
// progress is cut short at once, and WM_CLOSE goes to the frame, so the
// settings are saved and the program ends with code 0 as when the window is
// closed. SIGUSR1 acts as the Status page's Update button: it is how a machine
// without a display makes the manual update that starts background updating.
// SIGUSR1s that come while one update is asked for and not yet begun ask for
// that same update, so a burst of them makes one. Signals that come before the
// window exists are kept until it does; a close then still wins over an
// update.
//
// Thread rules: BlockProcessSignals on the first thread before any other thread
// starts, so that every thread inherits the block; the signals are then kept
// until StartSignalThread, and taken by one thread of their own, which only
// posts messages. SetSignalTarget and SignalledUpdateBegun on the UI thread.
#pragma once

#include "platform/pm/pm_types.h"

/// Blocks the handled signals in the calling thread and every thread it starts.
void BlockProcessSignals();

/// Starts the thread that waits for the signals, which takes those kept since
/// BlockProcessSignals; when it cannot be started, unblocks them again on the
/// calling thread, so that they end the program as by default.
/// REQUIRES: called on the thread that called BlockProcessSignals.
void StartSignalThread();

/// The frame that receives WM_CLOSE; 0 while there is none. A close or an
/// update asked for before the frame exists is posted as soon as it does.
void SetSignalTarget(HWND frame);

/// Without a display, when background updating is off or waits for a first
/// success, says once on standard error (journal priority notice) what starts
/// it: the profile's Daemon key, and an update by hand (a reload of the user
/// unit, or SIGUSR1).
void TellWhatStartsBackgroundUpdating();

/// Called as an update begins: a SIGUSR1 from now on asks for another one.
void SignalledUpdateBegun();
