// SPDX-License-Identifier: GPL-2.0-or-later
// A stand-in for the HTTPS module, built as the program's modules are, that
// calls a function no library provides: as a module built against another
// libcurl than the one installed would.
extern void kivro_function_no_library_has(void);

__attribute__((visibility("default"))) const void *kivro_https_module(unsigned version) {
  (void)version;
  kivro_function_no_library_has();
  return 0;
}
