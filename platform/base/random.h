// SPDX-License-Identifier: GPL-2.0-or-later
// Random numbers, for spreading the program's retries in time.
//
// The system's come from getrandom(2); a test's base environment may give a
// sequence of its own (platform/base/base_env.h), so what depends on them can
// be tested deterministically.
// Thread rules: any thread.
#pragma once

#include <cstdint>

/// A random number, all 32 bits of it, from the base environment in force.
std::uint32_t RandomNumber();
