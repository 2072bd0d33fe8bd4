// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/wait_until.h"

#include <thread>

// Asks the condition before looking at the clock, so even a zero guard gets one try; a slow
// condition can overrun the guard.
bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds guard) {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
