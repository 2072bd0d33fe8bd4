// SPDX-License-Identifier: GPL-2.0-or-later
// Bounded copies of zero-terminated UTF-8 texts into fixed buffers: the one
// copy that every layer uses, so no copy writes past its destination or cuts a
// character in two.
// Thread rules: pure functions, callable from any thread.
#pragma once

#include <cstddef>

/// Copies src into dest[size] as a zero-terminated text. Writes at most size
/// bytes, never cuts a UTF-8 character in two (a character that does not fit
/// whole is left out) and returns the number of bytes copied before the zero.
/// src may be dest itself (the text is cut in place) or overlap it: the
/// bytes are moved. REQUIRES: size > 0; src zero-terminated.
std::size_t CopyText(char *dest, std::size_t size, const char *src);

/// Same for the first src_len bytes of src (stops earlier at a zero byte).
std::size_t CopyTextN(char *dest, std::size_t size, const char *src, std::size_t src_len);

template <std::size_t N>
std::size_t CopyText(char (&dest)[N], const char *src) {
  return CopyText(dest, N, src);
}

/// True when the n bytes of text are well-formed UTF-8 (no overlong form, no
/// surrogate, nothing past U+10FFFF).
bool IsUtf8Text(const char *text, std::size_t n);

/// The length that a copy into size bytes keeps of src (a UTF-8 boundary, at
/// most size - 1).
std::size_t FitText(const char *src, std::size_t src_len, std::size_t size);
