// SPDX-License-Identifier: GPL-2.0-or-later
// Running the cases a test executable's command line selects.
#pragma once

/// Runs the cases that --gtest_filter selects and returns the process's exit
/// status. A filter that selects nothing fails, saying so: a CTest entry
/// whose cases were renamed, or a test executable older than the CTest
/// entries that name its cases (a tree where only the program was rebuilt),
/// would otherwise pass having run nothing.
int RunSelectedTests(int argc, char **argv);
