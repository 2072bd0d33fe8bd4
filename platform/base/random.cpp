// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/random.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "platform/base/base_env.h"

namespace {

/// A number from a counter mixed by SplitMix64: the stand-in when the kernel
/// gives no random bytes (a kernel without getrandom), still different for
/// each call and each process.
std::uint32_t MixedCounter() {
  static std::atomic<std::uint64_t> counter = [] {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::uint64_t>(ts.tv_nsec) ^ (static_cast<std::uint64_t>(ts.tv_sec) << 20) ^
           (static_cast<std::uint64_t>(getpid()) << 40);
  }();
  std::uint64_t z = counter.fetch_add(0x9E3779B97F4A7C15ull) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

}  // namespace

std::uint32_t BaseEnv::Random() {
  std::uint32_t value = 0;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) return value;
  return MixedCounter();
}

std::uint32_t RandomNumber() { return CurrentBaseEnv().Random(); }
