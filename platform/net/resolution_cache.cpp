/*
 * Holds one name resolution for the whole process under one mutex. KeepResolution overwrites it
 * with a newer success, FindResolution copies it out while the name matches and the entry is young
 * enough, and ForgetResolution only clears the valid flag. Both storing and expiry take their time
 * from Now, so a substituted clock governs them together.
 */
#include "platform/net/resolution_cache.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/net/net.h"

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kKeptAddresses = 16;
constexpr std::size_t kNameSize = 256;

struct KeptResolution {
  bool valid = false;
  char name[kNameSize]{};
  in_addr addresses[kKeptAddresses]{};
  int count = 0;
  Clock::time_point resolved_at{};
};

std::mutex kept_mutex;
KeptResolution kept;
// Null selects the steady clock. Atomic because Now reads it outside kept_mutex.
std::atomic<Clock::time_point (*)()> cache_clock{nullptr};

Clock::time_point Now() {
  Clock::time_point (*now)() = cache_clock.load();
  return now != nullptr ? now() : Clock::now();
}

}  // namespace

void ForgetResolutions() { internal::ForgetResolution(); }

void SetResolutionClock(std::chrono::steady_clock::time_point (*now)()) { cache_clock.store(now); }

namespace internal {

void ForgetResolution() {
  std::lock_guard<std::mutex> lock(kept_mutex);
  kept.valid = false;
}

int FindResolution(const char *name, in_addr *addresses, int capacity) {
  const Clock::time_point now = Now();
  std::lock_guard<std::mutex> lock(kept_mutex);
  if (!kept.valid || std::strcmp(kept.name, name) != 0) return 0;
  // A clock that went back (a test clock) counts as expired too.
  if (now < kept.resolved_at || now - kept.resolved_at >= kResolutionLifetime) {
    kept.valid = false;
    return 0;
  }
  const int count = std::min(kept.count, capacity);
  std::memcpy(addresses, kept.addresses, sizeof(in_addr) * static_cast<std::size_t>(count));
  return count;
}

void KeepResolution(const char *name, const in_addr *addresses, int count) {
  // A count of 0 leaves the earlier entry in place. The longest name kept has 255 bytes, since the
  // terminator takes the last of the 256.
  if (count <= 0 || std::strlen(name) >= kNameSize) return;
  const Clock::time_point now = Now();
  std::lock_guard<std::mutex> lock(kept_mutex);
  std::memcpy(kept.name, name, std::strlen(name) + 1);
  kept.count = std::min(count, kKeptAddresses);
  std::memcpy(kept.addresses, addresses, sizeof(in_addr) * static_cast<std::size_t>(kept.count));
  kept.resolved_at = now;
  kept.valid = true;
}

}  // namespace internal
}  // namespace net
