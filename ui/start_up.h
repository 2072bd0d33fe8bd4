// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up and shutdown of the program, and the report of a window-system
// failure during start-up.
// Thread rules: the process's first thread, which becomes the UI thread.
#pragma once

#include "platform/pm/pm_types.h"
#include "ui/command_line.h"

/// The program: checks the environment, takes the instance lock, prepares the
/// state, starts the worker, runs the main window's message loop and tears the
/// window system down. Returns the exit code (exit_codes.h): 2 for bad
/// settings in the environment, 1 when the instance lock is refused or the
/// worker thread cannot be created, else 0.
int KivroMain(int argc, char **argv);

/// Beeps, shows the window system's last error text (when both handles are not
/// 0) and asks the message loop to end.
void FatalError(HWND frame, HWND client);

// The steps of KivroMain, in their order, for tests that run some of them.

/// Loads the settings and sets the four address texts to "---": all that the
/// worker reads.
void LoadClientState();

/// Loads the country information and chooses the resource module and the help
/// file's name (help_library holds 40 bytes).
void ChooseResources(char *help_library);

/// LoadClientState, then ChooseResources.
void PrepareClientState(char *help_library);

/// Starts the window system on this thread, with its queue and the main
/// window's class; 0 when there is no queue.
HMQ StartWindowSystem();

/// Creates the main window (with the notebook and its pages), attaches help,
/// titles, places and shows it as the mode asks. Returns the frame.
HWND CreateMainWindow(StartMode mode, char *help_library);

/// Runs the message loop until WM_QUIT.
void RunMessageLoop();

/// Destroys the window, the help instance, the queue and the window system.
void TearDown(HWND frame, HMQ hmq);
