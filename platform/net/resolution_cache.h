// SPDX-License-Identifier: GPL-2.0-or-later
// The resolution kept for one check: while a net::ResolutionScope lives on a
// thread, the resolutions of that thread are kept, so that the check's
// address queries and its update resolve the service's host once. Outside a
// scope nothing is kept, and a scope's resolutions end with it: no check ever
// reuses an older check's addresses. Failures are never kept: the next
// transaction asks again.
//
// Thread rules: each thread keeps its own; no locks.
#pragma once

#include <netinet/in.h>

namespace net::internal {

/// The addresses kept for name by the calling thread's open scope: their
/// count (at most capacity), else 0.
int FindResolution(const char *name, in_addr *addresses, int capacity);

/// Forgets what the calling thread keeps (net::ForgetResolutions).
void ForgetResolution();

/// Keeps count addresses (count > 0) for name until the calling thread's
/// scope ends; nothing outside a scope.
void KeepResolution(const char *name, const in_addr *addresses, int count);

}  // namespace net::internal
