// SPDX-License-Identifier: GPL-2.0-or-later
// A module for the module loader tests that calls a procedure no library
// defines: loading it must fail.
extern "C" int KivroProcedureNobodyDefines(int);

extern "C" __attribute__((visibility("default"))) int KivroCallsTheMissing(int x) {
  return KivroProcedureNobodyDefines(x) + 1;
}
