// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/text_copy.h"

#include <cstring>
#include <string_view>

#include "platform/base/utf8_cut.h"

// Checks UTF-8 text and copies it into bounded buffers. The check steps from lead byte to lead
// byte; the copies first measure what fits, by the cut rule of Utf8Cut, then move the bytes and
// add the zero.
bool IsUtf8Text(const char *text, std::size_t n) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(text);
  std::size_t i = 0;
  while (i < n) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The continuation bytes a lead byte needs, and the range of the first
    // of them that keeps the form shortest and within Unicode.
    std::size_t extra = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // E2 82 at the end of the text leaves n - i = 2 with extra = 2, so it fails here before a byte
    // past the end is read.
    if (n - i <= extra) return false;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (std::size_t k = 2; k <= extra; ++k)
      if (!IsUtf8Continuation(bytes[i + k])) return false;
    i += extra + 1;
  }
  return true;
}

std::size_t FitText(const char *src, std::size_t src_len, std::size_t size) {
  if (size == 0) return 0;
  return Utf8Cut(std::string_view(src, strnlen(src, src_len)), size - 1);
}

std::size_t CopyTextN(char *dest, std::size_t size, const char *src, std::size_t src_len) {
  if (size == 0) return 0;
  const std::size_t n = FitText(src, src_len, size);
  std::memmove(dest, src, n);
  dest[n] = '\0';
  return n;
}

// size is enough as the source limit: a longer text is cut anyway, and Utf8Cut still sees the byte
// after the cut, which tells whether a character would be split.
std::size_t CopyText(char *dest, std::size_t size, const char *src) { return CopyTextN(dest, size, src, size); }
