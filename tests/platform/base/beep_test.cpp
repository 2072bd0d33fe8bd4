// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/beep.h"

#include <gtest/gtest.h>

#include "platform/base/base_env.h"
#include "tests/support/scoped_base_env.h"

namespace {

// Counts the bells the environment is asked to ring.
class CountingBell : public BaseEnvWrapper {
 public:
  CountingBell() : BaseEnvWrapper(CurrentBaseEnv()) {}
  void Bell(ULONG /*frequency*/, ULONG /*duration_ms*/) override { ++rung; }
  int rung = 0;
};

TEST(Beep, rings_the_bell_once_and_refuses_frequencies_out_of_range) {
  // Declared before the guard that is given its address, so it is destroyed after it.
  CountingBell bell;
  const ScopedBaseEnv installed(&bell);
  EXPECT_EQ(DosBeep(100, 10), NO_ERROR);
  EXPECT_EQ(bell.rung, 1);
  // 36 and 32768 lie just outside the accepted range, 37 and 32767 on its ends. Refused calls must
  // not ring, so the count ends at 3: 100, 37 and 32767.
  EXPECT_EQ(DosBeep(36, 10), ERROR_INVALID_FREQUENCY);
  EXPECT_EQ(DosBeep(32768, 10), ERROR_INVALID_FREQUENCY);
  EXPECT_EQ(DosBeep(37, 10), NO_ERROR);
  EXPECT_EQ(DosBeep(32767, 10), NO_ERROR);
  EXPECT_EQ(bell.rung, 3);
}

}  // namespace
