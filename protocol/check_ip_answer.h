// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a check-ip page: the address that the page says the request came
// from, as "Current IP Address: a.b.c.d" (dyndns's page, HTML around it) or
// as the page's only text (a bare address, tags around it allowed), IPv4 or
// IPv6. A pure function over the received body, so it can be tested and
// fuzzed without a connection.
// Thread rules: any thread; no shared state.
#pragma once

#include <arpa/inet.h>

#include <cstddef>

/// Which address a check-ip page was asked for.
enum class AddressFamily : unsigned char { kAny, kIpv4, kIpv6 };

/// What the page gave.
enum class CheckIpResult : unsigned char {
  kOk,
  kNoAddress,    // no address in either form
  kWrongFamily,  // an address, but of the other family than asked for
};

/// The address text at its longest, with the zero.
inline constexpr std::size_t kCheckIpAddressSize = INET6_ADDRSTRLEN;

/// Reads the address from the length bytes of body into
/// address[kCheckIpAddressSize], in its standard form (IPv6 in lower case and
/// shortest). The label "Current IP Address:" is found without regard to
/// ASCII case, then blanks, then the address; without the label, the text
/// outside tags, blanks and line ends trimmed, must be one address. Every
/// address is checked with inet_pton. On any result but kOk address is "".
/// REQUIRES: body holds length bytes (zero bytes are read as any other).
CheckIpResult ReadCheckIpAddress(const char *body, std::size_t length, AddressFamily want, char *address);
