// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/profile/stored_value.h"

#include <glib.h>
#include <string.h>

namespace {

// The text of escape code c, or 0 for one that stands for itself.
char Unescaped(char c) {
  switch (c) {
    case 's': return ' ';
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case '\\': return '\\';
    default: return '\0';
  }
}

// Each byte of a Latin-1 text is the code point of the same number.
std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}

}  // namespace

std::string ReadStoredValue(std::string_view raw, bool *was_latin1) {
  std::string text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char decoded = raw[i] == '\\' && i + 1 < raw.size() ? Unescaped(raw[i + 1]) : '\0';
    if (decoded != '\0') {
      text.push_back(decoded);
      ++i;
    } else {
      text.push_back(raw[i]);
    }
  }
  *was_latin1 = !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
  if (!*was_latin1) return text;
  std::string converted = Latin1ToUtf8(text);
  // The value may be a password: the copy is wiped before it is freed.
  explicit_bzero(text.data(), text.size());
  return converted;
}

std::string_view WithoutByteOrderMark(std::string_view data) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (data.substr(0, kMark.size()) == kMark) data.remove_prefix(kMark.size());
  return data;
}
