// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a decimal number from a text, as the C library's atoi reads it.
//
// Thread rules: a pure function; any thread.
#pragma once

#include <cstdint>

/// Leading white space, an optional sign, then the digits up to the first
/// other character; 0 without digits. A value outside 32 bits is held at
/// INT32_MIN or INT32_MAX, where atoi's result would be undefined.
std::int32_t ReadDecimal(const char *text);
