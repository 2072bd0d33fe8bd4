// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/net/resolution_cache.h"

#include <algorithm>
#include <cstring>

#include "platform/net/net.h"

namespace net {
namespace {

// Keeps the addresses of one name for each thread, so that repeated lookups inside a scope can
// skip the resolver. KeepResolution fills the record and FindResolution copies it out, both only
// while the thread has a scope open. Nested scopes share that record, and a second name replaces
// the first.
constexpr int kKeptAddresses = 16;
constexpr std::size_t kNameSize = 256;

struct KeptResolution {
  bool valid = false;
  char name[kNameSize]{};
  in_addr addresses[kKeptAddresses]{};
  int count = 0;
};

// The calling thread's open scopes (nested ones count) and what they keep.
thread_local int open_scopes = 0;
thread_local KeptResolution kept;

}  // namespace

ResolutionScope::ResolutionScope() {
  // Only the outermost scope clears the record; an inner one leaves what the outer scope has kept.
  if (open_scopes++ == 0) kept.valid = false;
}

ResolutionScope::~ResolutionScope() {
  if (--open_scopes == 0) kept.valid = false;
}

void ForgetResolutions() { internal::ForgetResolution(); }

namespace internal {

void ForgetResolution() { kept.valid = false; }

int FindResolution(const char *name, in_addr *addresses, int capacity) {
  if (open_scopes == 0 || !kept.valid || std::strcmp(kept.name, name) != 0) return 0;
  const int count = std::min(kept.count, capacity);
  std::memcpy(addresses, kept.addresses, sizeof(in_addr) * static_cast<std::size_t>(count));
  return count;
}

void KeepResolution(const char *name, const in_addr *addresses, int count) {
  // A name of 255 characters still fits with its terminator; a longer one is not kept, and the
  // earlier record stays.
  if (open_scopes == 0 || count <= 0 || std::strlen(name) >= kNameSize) return;
  std::memcpy(kept.name, name, std::strlen(name) + 1);
  kept.count = std::min(count, kKeptAddresses);
  std::memcpy(kept.addresses, addresses, sizeof(in_addr) * static_cast<std::size_t>(kept.count));
  kept.valid = true;
}

}  // namespace internal
}  // namespace net
