// SPDX-License-Identifier: GPL-2.0-or-later
// Basic integer and handle types of the platform interfaces.
//
// The program is written against the platform's own type names; this header
// gives them fixed widths on Linux. Handles are 32-bit values and 0 is "none".
// Thread rules: none; these are plain types.
#pragma once

#include <cstdint>

using CHAR = char;
using UCHAR = std::uint8_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = std::uint32_t;
using APIRET = ULONG;
using PSZ = char *;
using PCSZ = const char *;
using PVOID = void *;

using HMODULE = ULONG;  // a loaded module; 0 is the program file itself
using TID = ULONG;      // a thread id

// The window system's handles (platform/pm) are here too, so that records
// below the window system, such as ClientState, hold them without its header.
using HWND = ULONG;      // a window; 0 is none
using HAB = ULONG;       // the anchor block of a thread that uses the window system
using HMQ = ULONG;       // a message queue
using HPOINTER = ULONG;  // a loaded pointer (icon)
using HACCEL = ULONG;    // a loaded accelerator table

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
inline constexpr APIRET NO_ERROR = 0;
/// A null pointer, an unknown value or an impossible request.
inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;
