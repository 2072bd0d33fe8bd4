// SPDX-License-Identifier: GPL-2.0-or-later
// Dotted-decimal IPv4 addresses: strict parsing and the ranges that are not
// reachable from the public internet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Parses exactly four decimal parts of 0 to 255 separated by dots, without
/// signs, spaces or leading zeros ("01" could be read as octal elsewhere).
/// The result is in host byte order.
std::optional<std::uint32_t> ParseIpv4(std::string_view text);

/// The dotted-decimal text of an address in host byte order.
std::string FormatIpv4(std::uint32_t address);

/// True for private, shared, loopback, link-local, "this network", multicast
/// and reserved addresses: none of them can be a name's public address.
bool IsPrivateIpv4(std::uint32_t address);
