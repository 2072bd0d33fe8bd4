// SPDX-License-Identifier: GPL-2.0-or-later
// The main of every test executable that brings none of its own.
#include "tests/support/selected_tests.h"

int main(int argc, char **argv) { return RunSelectedTests(argc, argv); }
