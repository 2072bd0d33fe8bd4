// SPDX-License-Identifier: GPL-2.0-or-later
// Where a UTF-8 text may be cut: the one rule that every bounded copy, field
// limit and cursor position of the program follows.
//
// A character is a lead byte C2..F4 followed by the continuation bytes
// (10xxxxxx) it announces: one for C2..DF, two for E0..EF, three for F0..F4.
// Every other byte, including a continuation byte beyond what its lead byte
// announces and one with no lead byte at all, is a character of its own. A
// cut never falls inside a character; bytes that are not UTF-8 are cut
// between any two of them, so a malformed text loses no more than it must.
//
// Thread rules: pure functions, callable from any thread. Header only, so the
// separately loaded display module uses the same code.
#pragma once

#include <cstddef>
#include <string_view>

/// True for a byte that continues a UTF-8 sequence (10xxxxxx).
constexpr bool IsUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

/// The bytes of the character that lead byte c starts: 2, 3 or 4 for a lead
/// byte of a multi-byte sequence, else 1.
constexpr std::size_t Utf8LeadLength(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 1;
}

/// True when a cut before text[at] falls inside a character: behind its lead
/// byte and before the last of the continuation bytes the lead announces.
constexpr bool SplitsUtf8Character(std::string_view text, std::size_t at) {
  if (at == 0 || at >= text.size()) return false;
  // The lead byte is at most three bytes back, with only continuation bytes
  // between it and the cut.
  std::size_t back = 0;
  while (back < 3 && IsUtf8Continuation(static_cast<unsigned char>(text[at - back]))) {
    if (at - back == 0) return false;
    ++back;
    const auto lead = static_cast<unsigned char>(text[at - back]);
    if (!IsUtf8Continuation(lead)) return Utf8LeadLength(lead) > back;
  }
  return false;
}

/// The length of the longest prefix of text of at most max_bytes bytes that
/// does not end inside a character.
constexpr std::size_t Utf8Cut(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  std::size_t n = max_bytes;
  while (SplitsUtf8Character(text, n)) --n;
  return n;
}
