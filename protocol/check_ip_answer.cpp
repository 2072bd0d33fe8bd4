// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/check_ip_answer.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cstring>

namespace {

constexpr char kLabel[] = "Current IP Address:";
constexpr std::size_t kLabelLength = sizeof kLabel - 1;

constexpr bool IsAddressByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' || c == ':';
}

constexpr bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

/// Where the label starts in body, or length when it is not there.
std::size_t FindLabel(const char *body, std::size_t length) {
  for (std::size_t i = 0; i + kLabelLength <= length; ++i)
    if (strncasecmp(body + i, kLabel, kLabelLength) == 0) return i;
  return length;
}

/// Checks the n bytes of token as an address and writes its standard form.
CheckIpResult TakeAddress(const char *token, std::size_t n, AddressFamily want, char *address) {
  char text[kCheckIpAddressSize];
  if (n == 0 || n >= sizeof text) return CheckIpResult::kNoAddress;
  // inet_pton would stop at a zero byte and take what stands before it.
  for (std::size_t i = 0; i < n; ++i)
    if (!IsAddressByte(token[i])) return CheckIpResult::kNoAddress;
  std::memcpy(text, token, n);
  text[n] = '\0';
  const bool v6 = std::memchr(text, ':', n) != nullptr;
  const int family = v6 ? AF_INET6 : AF_INET;
  unsigned char binary[sizeof(in6_addr)];
  if (inet_pton(family, text, binary) != 1) return CheckIpResult::kNoAddress;
  if ((want == AddressFamily::kIpv4 && v6) || (want == AddressFamily::kIpv6 && !v6)) return CheckIpResult::kWrongFamily;
  if (inet_ntop(family, binary, address, kCheckIpAddressSize) == nullptr) return CheckIpResult::kNoAddress;
  return CheckIpResult::kOk;
}

/// The address right behind the label at label.
CheckIpResult AfterLabel(const char *body, std::size_t length, std::size_t label, AddressFamily want, char *address) {
  std::size_t at = label + kLabelLength;
  while (at < length && IsSpace(body[at])) ++at;
  std::size_t end = at;
  while (end < length && IsAddressByte(body[end])) ++end;
  return TakeAddress(body + at, end - at, want, address);
}

/// The page's text outside tags, trimmed, as one address.
CheckIpResult BareAddress(const char *body, std::size_t length, AddressFamily want, char *address) {
  char text[kCheckIpAddressSize];
  std::size_t n = 0;
  bool in_tag = false;
  bool ended = false;  // blanks came after the token: nothing more may follow
  for (std::size_t i = 0; i < length; ++i) {
    const char c = body[i];
    if (in_tag) {
      in_tag = c != '>';
      continue;
    }
    if (c == '<') {
      in_tag = true;
      ended = ended || n > 0;
      continue;
    }
    if (IsSpace(c)) {
      ended = ended || n > 0;
      continue;
    }
    if (ended || n == sizeof text - 1) return CheckIpResult::kNoAddress;
    text[n++] = c;
  }
  if (in_tag) return CheckIpResult::kNoAddress;
  return TakeAddress(text, n, want, address);
}

}  // namespace

CheckIpResult ReadCheckIpAddress(const char *body, std::size_t length, AddressFamily want, char *address) {
  address[0] = '\0';
  const std::size_t label = FindLabel(body, length);
  const CheckIpResult result =
      label < length ? AfterLabel(body, length, label, want, address) : BareAddress(body, length, want, address);
  if (result != CheckIpResult::kOk) address[0] = '\0';
  return result;
}
