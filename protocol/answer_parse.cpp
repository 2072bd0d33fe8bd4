// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/answer_parse.h"

#include <climits>
#include <cstring>

#include "platform/base/decimal.h"

namespace {

// Picks a status number or the last line out of a zero-terminated answer and percent-encodes text
// into a caller's buffer, keeping no state between calls.
constexpr char kStatusKey[] = "status=";
// Without the literal's zero: strncmp compares 7 bytes, and the number starts right behind the
// '='.
constexpr std::size_t kStatusKeyLength = sizeof kStatusKey - 1;

constexpr bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

bool ScanStatus(const char *answer, std::int32_t r, std::int32_t *status) {
  for (std::int32_t i = 0; i < r; ++i) {
    // The zero at answer[r - 1] ends strncmp early, so a key cut short there is not read past.
    if (answer[i] == 's' && std::strncmp(answer + i, kStatusKey, kStatusKeyLength) == 0) {
      *status = ReadDecimal(answer + i + kStatusKeyLength);
      return true;
    }
  }
  return false;
}

const char *LastLine(const char *answer) {
  const char *line_end = std::strrchr(answer, '\n');
  return line_end == nullptr ? nullptr : line_end + 1;
}

std::size_t PercentEncode(char *dest, std::size_t size, const char *src) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t n = 0;
  for (const char *p = src; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (IsUnreserved(c)) {
      if (n + 1 >= size) break;
      dest[n++] = static_cast<char>(c);
    } else {
      // Leaves room for the zero: with size 4 one escape fits, a second stops the loop before its
      // '%' is written.
      if (n + 3 >= size) break;
      dest[n++] = '%';
      dest[n++] = kHex[c >> 4];
      dest[n++] = kHex[c & 0xF];
    }
  }
  dest[n] = '\0';
  return n;
}
