// Process signals as window messages.
//
// SIGTERM, SIGINT and SIGHUP post WM_CLOSE to the frame, so the settings are
// saved and the program ends with code 0 as when the window is closed. SIGUSR1
// acts as the Status page's Update button: it is how a machine without a
// display makes the manual update that starts background updating.
// Thread rules: BlockProcessSignals on the first thread before any other thread
// starts; the signals are then taken by one thread of their own, which only
// posts messages.
#pragma once

#include "platform/pm/pm_types.h"

/// Blocks the handled signals in the calling thread and every thread it starts.
void BlockProcessSignals();

/// Starts the thread that waits for the signals.
void StartSignalThread();

/// The frame that receives WM_CLOSE; 0 while there is none. A close asked for
/// before the frame exists is posted as soon as it does.
void SetSignalTarget(HWND frame);
