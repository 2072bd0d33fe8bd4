// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/decimal.h"

#include <gtest/gtest.h>

namespace {

// Runs ReadDecimal over a table: white space and one sign may lead, reading stops at the first
// other character, text without a number gives 0, and values beyond 32 bits stop at the nearer
// limit.
TEST(Decimal, reads_as_atoi_and_holds_values_outside_32_bits) {
  struct Case {
    const char *text;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"  \t\n12abc", 12},
      {"+7", 7},
      {"-1800000000", -1800000000},
      {"abc", 0},
      {"", 0},
      {"- 5", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-2147483649", -2147483647 - 1},
      {"99999999999999999999999", 2147483647},
  };
  for (const Case &c : cases) EXPECT_EQ(ReadDecimal(c.text), c.expected) << '"' << c.text << '"';
}

}  // namespace
