// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/environment_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/diagnose.h"
#include "state/client_state.h"

namespace {

constexpr long kMaxTimeoutSeconds = 3600;

/// True when the value can be shown as it is: no control characters that
/// could steer the terminal or start a line of their own.
bool Printable(const char *text) {
  for (const char *p = text; *p != '\0'; ++p) {
    // Read as unsigned, bytes from 0x80 up pass, so UTF-8 text can be shown; as negative signed
    // values they would fall below 0x20.
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

/// Says on standard error why the variable's value is refused, with the value
/// when it is short and printable.
void Refuse(const char *variable, const char *value, const char *what) {
  constexpr std::size_t kShownLength = 80;
  if (std::strlen(value) <= kShownLength && Printable(value))
    Diagnose("%s=\"%s\" is not %s; nothing is done", variable, value, what);
  else
    Diagnose("%s is not %s; nothing is done", variable, what);
}

}  // namespace

bool ParseTimeoutSeconds(const char *text, long *seconds) {
  if (*text == '\0') return false;
  long value = 0;
  for (const char *p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    // Tested after each digit, so value never passes 3600 * 10 + 9 = 36009 and a long row of
    // digits cannot overflow.
    if (value > kMaxTimeoutSeconds) return false;
  }
  if (value < 1) return false;
  *seconds = value;
  return true;
}

bool IsPasswordStoreName(const char *text) {
  return std::strcmp(text, "file") == 0 || std::strcmp(text, "secret-service") == 0;
}

bool CheckEnvironmentSettings() {
  bool valid = true;
  if (const char *host = std::getenv("KIVRO_SERVICE_HOST"); host != nullptr && !IsValidHostName(host)) {
    Refuse("KIVRO_SERVICE_HOST", host, "a host name (letters, digits, hyphens and dots, at most 253 characters)");
    valid = false;
  }
  long seconds = 0;
  if (const char *timeout = std::getenv("KIVRO_NET_TIMEOUT");
      timeout != nullptr && !ParseTimeoutSeconds(timeout, &seconds)) {
    Refuse("KIVRO_NET_TIMEOUT", timeout, "a whole number of seconds from 1 to 3600");
    valid = false;
  }
  if (const char *store = std::getenv("KIVRO_SECRETS"); store != nullptr && !IsPasswordStoreName(store)) {
    Refuse("KIVRO_SECRETS", store, "a password store (\"file\" or \"secret-service\")");
    valid = false;
  }
  return valid;
}
