// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/decimal.h"

namespace {

// The white space that atoi skips in the C locale.
constexpr bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::int32_t ReadDecimal(const char *text) {
  const char *p = text;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // One above INT32_MAX, the magnitude of INT32_MIN, so "-2147483648" comes through negation
  // exact; without a minus sign it ends at 2147483647.
  constexpr std::int64_t kLimit = static_cast<std::int64_t>(INT32_MAX) + 1;
  std::int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Held after each digit, so the next multiplication stays far inside 64 bits however long the
    // number is.
    if (value > kLimit) value = kLimit;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<std::int32_t>(value);
}
