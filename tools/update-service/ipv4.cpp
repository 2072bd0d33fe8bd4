// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/update-service/ipv4.h"

#include <array>

std::optional<std::uint32_t> ParseIpv4(std::string_view text) {
  std::uint32_t address = 0;
  std::size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    const std::size_t start = pos;
    unsigned value = 0;
    // Takes at most three digits, so value stays below 1000; a fourth digit then fails the dot
    // test or the final length test.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
    }
    const std::size_t digits = pos - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
    address = (address << 8) | value;
  }
  if (pos != text.size()) return std::nullopt;
  return address;
}

std::string FormatIpv4(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

namespace {

// The bits of base below prefix must be zero, or the masked comparison could never match.
struct Range {
  std::uint32_t base;
  int prefix;
};

constexpr std::uint32_t Addr(unsigned a, unsigned b, unsigned c, unsigned d) {
  return (a << 24) | (b << 16) | (c << 8) | d;
}

constexpr std::array kNonPublicRanges = {
    Range{Addr(0, 0, 0, 0), 8},       // "this network"
    Range{Addr(10, 0, 0, 0), 8},      // private
    Range{Addr(100, 64, 0, 0), 10},   // carrier-grade NAT
    Range{Addr(127, 0, 0, 0), 8},     // loopback
    Range{Addr(169, 254, 0, 0), 16},  // link-local
    Range{Addr(172, 16, 0, 0), 12},   // private
    Range{Addr(192, 168, 0, 0), 16},  // private
    Range{Addr(224, 0, 0, 0), 4},     // multicast
    Range{Addr(240, 0, 0, 0), 4},     // reserved and broadcast
};

}  // namespace

bool IsPrivateIpv4(std::uint32_t address) {
  for (const Range &range : kNonPublicRanges) {
    const std::uint32_t mask = ~std::uint32_t{0} << (32 - range.prefix);
    if ((address & mask) == range.base) return true;
  }
  return false;
}
