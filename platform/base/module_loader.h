// SPDX-License-Identifier: GPL-2.0-or-later
// Loading language modules and finding the program's data files.
//
// Modules and help files are looked up next to the executable first, then in
// the library folder (<libdir>/kivro) and data folder (<datadir>/kivro) of the
// tree the executable is installed in (found from its own folder, ../), then
// in those of the configured install prefix; never in the current directory.
// Thread rules: DosLoadModule and DosFreeModule on the UI thread; the others
// from any thread.
#pragma once

#include <cstddef>

#include "platform/base/platform_types.h"

inline constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
inline constexpr APIRET ERROR_INVALID_HANDLE = 6;
inline constexpr APIRET ERROR_MOD_NOT_FOUND = 126;
inline constexpr APIRET ERROR_INVALID_NAME = 123;
inline constexpr APIRET ERROR_PROC_NOT_FOUND = 127;

/// Loads the module named name (a file name, no folder) with dlopen. On
/// success *phmod is its handle (never 0). failing_part[size] receives the
/// name of what failed when it is not null.
APIRET DosLoadModule(PSZ failing_part, ULONG size, PCSZ name, HMODULE *phmod);

/// Finds the symbol name in a module loaded by DosLoadModule (ordinal unused).
APIRET DosQueryProcAddr(HMODULE hmod, ULONG ordinal, PCSZ name, void **address);

APIRET DosFreeModule(HMODULE hmod);

/// Looks a program file (a help file, the display module) up in the folders
/// above. True with its full path in path[size] when found.
bool LocateProgramFile(const char *name, char *path, std::size_t size);
