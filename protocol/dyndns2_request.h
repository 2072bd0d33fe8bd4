// SPDX-License-Identifier: GPL-2.0-or-later
// The dyndns2 update request: the path and query of
// "GET <Path>?hostname=<names>&myip=<address>", the whole URL, and the values
// of its Host, Authorization and User-Agent headers, built into fixed buffers
// for the HTTPS transport to send. The account travels only in the
// Authorization value, never in the URL.
// Thread rules: any thread; no shared state.
#pragma once

#include <arpa/inet.h>
#include <sodium.h>

#include <cstddef>

#include "protocol/answer_parse.h"
#include "protocol/provider_table.h"
#include "protocol/update_names.h"
#include "state/client_state.h"

/// A Server value at its longest: a host name and ":65535".
inline constexpr std::size_t kMaxServerLength = kMaxHostNameLength + 6;
/// A Path value at its longest.
inline constexpr std::size_t kMaxUpdatePathLength = 255;
/// Login and password at their longest.
inline constexpr std::size_t kMaxAccountTextLength = kTextSize - 1;

/// What one update request is built from.
struct Dyndns2Inputs {
  bool tls;            // https (else plain http, for Tls=N)
  const char *server;  // host name, IPv4 address or [IPv6 address], optionally ":port"; or a bare IPv6 address
  const char *path;    // from '/'; a query of its own is continued with '&'
  const UpdateNames *names;
  bool several_names;  // the provider takes more than one name in a request
  const char *ipv4;    // the IPv4 address to set, "" for none
  const char *ipv6;    // the IPv6 address to set, "" for none
  Ipv6Form ipv6_form;
  const char *login;
  const char *password;
};

/// Why no request was built.
enum class RequestResult : unsigned char {
  kOk,
  kBadServer,       // no host name or address, or a port outside 1 to 65535
  kBadPath,         // not from '/', too long, or a byte a path cannot carry
  kNoNames,         // names holds none
  kSeveralNames,    // several names for a provider that takes one a request
  kNoAddress,       // neither address given
  kBadAddress,      // an address that is no IPv4 (IPv6) address
  kIpv6NotTaken,    // an IPv6 address for a provider without IPv6
  kIpv6OwnRequest,  // both addresses for a provider that takes IPv6 in a request of its own
  kLoginHasColon,   // Basic authentication cannot carry a ':' in the login
  kAccountTooLong,  // login or password longer than kMaxAccountTextLength
};

namespace dyndns2_sizes {
constexpr std::size_t Length(const char *text) {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}
inline constexpr std::size_t kEncodedIpv4 = PercentEncodedSize(INET_ADDRSTRLEN - 1) - 1;
inline constexpr std::size_t kEncodedIpv6 = PercentEncodedSize(INET6_ADDRSTRLEN - 1) - 1;
// The path, '?' or '&', the names, and the longest address part
// ("&myip=<v4>,<v6>" or "&myip=<v4>&myipv6=<v6>").
inline constexpr std::size_t kTargetSize = kMaxUpdatePathLength + 1 + Length("hostname=") + (kUpdateNamesSize - 1) +
                                           Length("&myip=") + kEncodedIpv4 + Length("&myipv6=") + kEncodedIpv6 + 1;
inline constexpr std::size_t kUrlSize = Length("https://") + kMaxServerLength + kTargetSize;
inline constexpr std::size_t kAuthorizationSize =
    Length("Basic ") + sodium_base64_ENCODED_LEN(2 * kMaxAccountTextLength + 1, sodium_base64_VARIANT_ORIGINAL);
}  // namespace dyndns2_sizes

/// The request's text: the path and query, the URL, and three header values.
struct Dyndns2Request {
  char target[dyndns2_sizes::kTargetSize];  // "/nic/update?hostname=a.example&myip=192.0.2.1"
  char url[dyndns2_sizes::kUrlSize];        // "https://" or "http://", the server and the target
  char host[kMaxServerLength + 1];          // the Host value: the server as the URL carries it
  // "Basic " and base64 of login:password. Holds the secret: wipe it with
  // WipeDyndns2Request as soon as the request has been sent.
  char authorization[dyndns2_sizes::kAuthorizationSize];
  char user_agent[64];  // "Ovinta kivro/<version>"
};

/// Builds the request for inputs into *request. The names go as the value of
/// hostname joined by plain commas, the addresses as the provider takes them:
/// myip=<v4>; myip=<v4>,<v6> or myip=<v6> (kPair, and kOwnRequest, whose
/// IPv6 request goes alone); myip=<v4>&myipv6=<v6> or myipv6=<v6> (kMyipv6).
/// Each address is checked and written in its standard form, every value
/// percent-encoded (all but RFC 3986 unreserved bytes). On any result but kOk
/// the request holds nothing.
RequestResult BuildDyndns2Request(const Dyndns2Inputs &inputs, Dyndns2Request *request);

/// One request of an update: where it goes and which addresses it carries.
struct Dyndns2Send {
  const char *server;
  bool ipv4;
  bool ipv6;
};

/// The requests that set the addresses asked for (ipv4, ipv6) at provider,
/// whose update host is server (the row's or the profile's): one request for
/// both, or, where the provider takes IPv6 in a request of its own, the IPv4
/// one to server and the IPv6 one to the row's ipv6_host. An IPv6 address for
/// a provider without IPv6 is left out. Returns how many of out[2] it filled:
/// 0 when nothing is left to send.
int PlanDyndns2Requests(const Provider &provider, const char *server, bool ipv4, bool ipv6, Dyndns2Send out[2]);

/// Wipes the whole request, the Authorization value with it.
void WipeDyndns2Request(Dyndns2Request *request);
