// SPDX-License-Identifier: GPL-2.0-or-later
// A check-ip page: ReadCheckIpAddress against a plain reading of the same
// bytes with std::string, and the rules every address it gives keeps (an
// address of the family asked for, in its standard form).
//
// Input: the first byte chooses the family asked for (its value modulo 3:
// any, IPv4, IPv6), the rest is the page's body.
#include <arpa/inet.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "protocol/check_ip_answer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool IsAddressByte(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == '.' || c == ':'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

/// The address text the page states: behind the label, else the only text
/// outside tags; "" when it has none of that shape.
std::string PlainToken(std::string_view body) {
  std::string lower(body);
  for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t label = lower.find("current ip address:");
  if (label != std::string::npos) {
    std::size_t at = label + 19;
    while (at < body.size() && IsSpace(body[at])) ++at;
    std::size_t end = at;
    while (end < body.size() && IsAddressByte(body[end])) ++end;
    return std::string(body.substr(at, end - at));
  }
  std::string text;
  bool in_tag = false;
  for (char c : body) {
    if (in_tag) {
      in_tag = c != '>';
    } else if (c == '<') {
      in_tag = true;
      text += ' ';
    } else {
      text += c;
    }
  }
  if (in_tag) return "";
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  const std::string token = text.substr(first, last - first + 1);
  for (char c : token)
    if (IsSpace(c)) return "";
  return token;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const AddressFamily want = static_cast<AddressFamily>(data[0] % 3);
  const std::string body(reinterpret_cast<const char *>(data + 1), size - 1);

  char address[kCheckIpAddressSize];
  const CheckIpResult result = ReadCheckIpAddress(body.data(), body.size(), want, address);
  if (std::memchr(address, '\0', sizeof address) == nullptr) fuzz::Fail("the address has no end");

  const std::string token = PlainToken(body);
  const bool v6 = token.find(':') != std::string::npos;
  unsigned char binary[16];
  const bool valid = token.size() < kCheckIpAddressSize && token.find('\0') == std::string::npos &&
                     inet_pton(v6 ? AF_INET6 : AF_INET, token.c_str(), binary) == 1;
  const bool family_ok = want == AddressFamily::kAny || (want == AddressFamily::kIpv6) == v6;
  const CheckIpResult expected =
      !valid ? CheckIpResult::kNoAddress : (family_ok ? CheckIpResult::kOk : CheckIpResult::kWrongFamily);
  if (result != expected)
    fuzz::Fail("result %d, the page says %d (\"%s\")", static_cast<int>(result), static_cast<int>(expected),
               token.c_str());
  if (result != CheckIpResult::kOk) {
    if (address[0] != '\0') fuzz::Fail("a failure left \"%s\"", address);
    return 0;
  }
  char standard[kCheckIpAddressSize];
  inet_ntop(v6 ? AF_INET6 : AF_INET, binary, standard, sizeof standard);
  if (std::strcmp(address, standard) != 0) fuzz::Fail("\"%s\" read as \"%s\"", standard, address);
  return 0;
}
