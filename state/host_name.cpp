// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/host_name.h"

#include <cstring>

#include "state/client_state.h"

namespace {

// Checks a host name in one pass that counts the current label's characters and starts again at
// each dot; IsValidHostName first drops one final dot.
constexpr std::size_t kMaxLabelLength = 63;

bool IsLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

bool IsHostName(const char *text, std::size_t length) {
  if (length == 0 || length > kMaxHostNameLength) return false;
  std::size_t label = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '.') {
      // A zero label catches a leading dot and "a..b"; tested first, it also keeps i - 1 from
      // going below 0.
      if (label == 0 || text[i - 1] == '-') return false;
      label = 0;
      continue;
    }
    if (!IsLetterOrDigit(c) && c != '-') return false;
    if (c == '-' && label == 0) return false;
    if (++label > kMaxLabelLength) return false;
  }
  // No dot closes the last label, so its end is checked here.
  return label > 0 && text[length - 1] != '-';
}

bool IsValidHostName(const char *text) {
  std::size_t length = std::strlen(text);
  if (length > 0 && text[length - 1] == '.') --length;
  return IsHostName(text, length);
}
