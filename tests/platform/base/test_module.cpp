// SPDX-License-Identifier: GPL-2.0-or-later
// A module for the module loader tests: one exported procedure.
extern "C" __attribute__((visibility("default"))) int KivroTestAnswer() { return 42; }
