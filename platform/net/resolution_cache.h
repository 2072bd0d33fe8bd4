// The latest successful name resolution, kept for a few seconds so that a
// burst of transactions with the service (the address queries and the update
// of one check) resolves its host once. Failures are never kept: the next
// transaction asks again.
//
// Thread rules: thread-safe (one mutex).
#pragma once

#include <netinet/in.h>

#include <chrono>

namespace net::internal {

/// How long a resolution is kept.
inline constexpr std::chrono::seconds kResolutionLifetime{10};

/// The kept addresses of name when it was resolved less than
/// kResolutionLifetime ago: their count (at most capacity), else 0.
int FindResolution(const char *name, in_addr *addresses, int capacity);

/// Forgets what is kept (net::ForgetResolutions).
void ForgetResolution();

/// Keeps count addresses (count > 0) for name, from now.
void KeepResolution(const char *name, const in_addr *addresses, int count);

}  // namespace net::internal
