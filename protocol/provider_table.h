// SPDX-License-Identifier: GPL-2.0-or-later
// The providers of the dyndns2 update protocol that the program knows by
// name: where each one's update request goes, where its check-ip page is, and
// what it takes in one request. The profile's Provider key names a row; the
// row "custom" has no host of its own (the Server key gives it).
// Thread rules: constant data; any thread may read it.
#pragma once

#include <cstddef>
#include <span>

/// How a provider takes an IPv6 address beside (or instead of) the IPv4 one.
enum class Ipv6Form : unsigned char {
  kPair,        // myip=<v4>,<v6>: both records in one request
  kMyipv6,      // myip=<v4>&myipv6=<v6>
  kOwnRequest,  // myip=<v6> in a request of its own, sent to ipv6_host
  kNone,        // IPv4 only
};

/// One provider.
struct Provider {
  const char *name;       // the profile's Provider value: lower-case letters, digits and hyphens
  const char *label;      // what the Service page shows
  const char *host;       // the update request's host; "" for custom
  const char *path;       // the update request's path, from '/' (it may carry a fixed query)
  const char *check_ip;   // the check-ip page's address, "" when the provider has none
  const char *check_ip6;  // a check-ip page reached over IPv6 only, "" when there is none
  bool several_names;     // takes several comma-separated names in one request
  Ipv6Form ipv6;
  const char *ipv6_host;  // the host of the IPv6 request for kOwnRequest, else ""
};

/// The Provider value of the row whose server and path come from the profile.
inline constexpr char kCustomProvider[] = "custom";

/// The path of a custom provider without a Path key.
inline constexpr char kDefaultUpdatePath[] = "/nic/update";

/// Every row, in the order the Service page lists them (custom last).
std::span<const Provider> Providers();

/// The row whose name is name, compared without regard to ASCII case;
/// nullptr when there is none.
/// REQUIRES: name is zero-terminated.
const Provider *FindProvider(const char *name);
