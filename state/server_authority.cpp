// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/server_authority.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "state/host_name.h"

namespace {

/// True for "digits" from 1 to 65535, no sign, no leading zero.
bool IsPort(const char *text) {
  if (*text < '1' || *text > '9') return false;
  long value = 0;
  for (const char *p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    if (value > 65535) return false;
  }
  return true;
}

/// True when the length bytes of text are an IPv6 address.
bool IsIpv6Address(const char *text, std::size_t length) {
  char address[INET6_ADDRSTRLEN];
  if (length == 0 || length >= sizeof address) return false;
  std::memcpy(address, text, length);
  address[length] = '\0';
  in6_addr parsed;
  return inet_pton(AF_INET6, address, &parsed) == 1;
}

/// True when the length bytes of text are a host name, one final dot allowed.
bool IsServerHostName(const char *text, std::size_t length) {
  if (length > 0 && text[length - 1] == '.') --length;
  return IsHostName(text, length);
}

/// Writes text, in brackets when bracket is set, into out[size]; false when it does not fit.
bool Put(const char *text, bool bracket, char *out, std::size_t size) {
  const int n = std::snprintf(out, size, bracket ? "[%s]" : "%s", text);
  if (n >= 0 && static_cast<std::size_t>(n) < size) return true;
  out[0] = '\0';
  return false;
}

}  // namespace

bool ServerAuthority(const char *text, char *out, std::size_t size) {
  out[0] = '\0';
  const std::size_t length = std::strlen(text);
  if (text[0] == '[') {
    const char *close = std::strchr(text, ']');
    if (close == nullptr || !IsIpv6Address(text + 1, static_cast<std::size_t>(close - text - 1))) return false;
    if (close[1] != '\0' && (close[1] != ':' || !IsPort(close + 2))) return false;
    return Put(text, false, out, size);
  }
  const char *colon = std::strchr(text, ':');
  // Two colons or more: an IPv6 address, whose last group would look like a
  // port; a port needs the brackets.
  if (colon != nullptr && std::strchr(colon + 1, ':') != nullptr) {
    return IsIpv6Address(text, length) && Put(text, true, out, size);
  }
  const std::size_t host_length = colon == nullptr ? length : static_cast<std::size_t>(colon - text);
  if (!IsServerHostName(text, host_length) || (colon != nullptr && !IsPort(colon + 1))) return false;
  return Put(text, false, out, size);
}
