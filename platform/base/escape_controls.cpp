// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/escape_controls.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

/// The length of the well-formed UTF-8 character at the start of text, with
/// its code point; 0 when the first byte starts none (a stray continuation
/// byte, an overlong form, a surrogate, beyond U+10FFFF, or cut short).
std::size_t DecodeCharacter(std::string_view text, char32_t *code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code_point = value;
  return length;
}

/// "\x" and two hex digits: a C0 control, DEL or a byte outside UTF-8.
std::size_t ByteEscape(unsigned char b, char *escape) {
  escape[0] = '\\';
  escape[1] = 'x';
  escape[2] = kHex[b >> 4];
  escape[3] = kHex[b & 0xF];
  return 4;
}

/// The bidirectional embeddings, overrides and isolates (U+202A to U+202E,
/// U+2066 to U+2069): they reorder the text around them, so a name could
/// show as another, or push the rest of a line out of its place.
constexpr bool IsBidiControl(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

/// The escape of a character that must not be shown as it is, written into
/// escape[6]; 0 for a character shown as it is.
std::size_t CharacterEscape(char32_t c, char *escape) {
  escape[0] = '\\';
  switch (c) {
    case '\n': escape[1] = 'n'; return 2;
    case '\r': escape[1] = 'r'; return 2;
    case '\t': escape[1] = 't'; return 2;
    default: break;
  }
  if (c < 0x20 || c == 0x7F) return ByteEscape(static_cast<unsigned char>(c), escape);
  if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1 || IsBidiControl(c)) {
    escape[1] = 'u';
    for (int i = 0; i < 4; ++i) escape[2 + i] = kHex[(c >> (12 - 4 * i)) & 0xF];
    return 6;
  }
  return 0;
}

}  // namespace

std::size_t EscapeControls(std::string_view text, char *out, std::size_t size) {
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    const std::size_t length = DecodeCharacter(text.substr(i), &c);
    char escape[6];
    std::size_t piece_length = 0;
    const char *piece = escape;
    if (length == 0) {
      piece_length = ByteEscape(static_cast<unsigned char>(text[i]), escape);
    } else {
      piece_length = CharacterEscape(c, escape);
      if (piece_length == 0) {
        piece = text.data() + i;
        piece_length = length;
      }
    }
    if (written + piece_length >= size) break;
    for (std::size_t k = 0; k < piece_length; ++k) out[written + k] = piece[k];
    written += piece_length;
    i += length == 0 ? 1 : length;
  }
  out[written] = '\0';
  return written;
}

std::string EscapeControls(std::string_view text) {
  std::string out(kEscapeGrowth * text.size() + 1, '\0');
  out.resize(EscapeControls(text, out.data(), out.size()));
  return out;
}
