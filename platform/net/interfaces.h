// SPDX-License-Identifier: GPL-2.0-or-later
// The names of the machine's network interfaces.
//
// Thread rules: any thread.
#pragma once

#include <cstddef>

inline constexpr int kMaxInterfaces = 32;
/// An interface name with its zero, as the interface request record holds it.
inline constexpr std::size_t kInterfaceNameSize = 16;

/// Fills names with the names of the machine's interfaces, in the kernel's
/// order, at most max of them; names that do not fit the record are left
/// out. Returns how many it wrote.
int ListInterfaceNames(char (*names)[kInterfaceNameSize], int max);
