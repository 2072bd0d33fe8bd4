#include "platform/base/beep.h"

#include <gtest/gtest.h>

namespace {

TEST(Beep, counts_each_beep_and_refuses_frequencies_out_of_range) {
  const ULONG before = BeepCountForTesting();
  EXPECT_EQ(DosBeep(100, 10), NO_ERROR);
  EXPECT_EQ(BeepCountForTesting(), before + 1);
  EXPECT_EQ(DosBeep(36, 10), ERROR_INVALID_FREQUENCY);
  EXPECT_EQ(DosBeep(32768, 10), ERROR_INVALID_FREQUENCY);
  EXPECT_EQ(BeepCountForTesting(), before + 1);
}

}  // namespace
