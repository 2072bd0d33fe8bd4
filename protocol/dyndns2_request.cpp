// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/dyndns2_request.h"

#include <arpa/inet.h>
#include <sodium.h>

#include <cstdio>
#include <cstring>

#include "state/server_authority.h"

namespace {

using dyndns2_sizes::kTargetSize;

constexpr char kUserAgentPrefix[] = "Ovinta kivro/";
static_assert(sizeof kUserAgentPrefix + dyndns2_sizes::Length(ClientVersion) <= sizeof Dyndns2Request{}.user_agent);

constexpr bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

/// True for a byte a path or its fixed query carries as it is: RFC 3986
/// unreserved, sub-delims, ':', '@', '/' and '?' ('%' is checked apart).
bool IsPathByte(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("-._~!$&'()*+,;=:@/?", c) != nullptr;
}

bool IsRequestPath(const char *path) {
  const std::size_t length = std::strlen(path);
  if (length == 0 || length > kMaxUpdatePathLength || path[0] != '/') return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (path[i] == '%') {
      if (i + 2 >= length || !IsHexDigit(path[i + 1]) || !IsHexDigit(path[i + 2])) return false;
      i += 2;
    } else if (!IsPathByte(path[i])) {
      return false;
    }
  }
  return true;
}

/// A host name or an IPv4 address, or an IPv6 address in brackets, then
/// optionally ':' and a port; or a bare IPv6 address.
bool IsServer(const char *server) {
  char authority[kMaxServerLength + 1];
  return ServerAuthority(server, authority, sizeof authority);
}

/// The standard text of an address of family into out[size]; false when
/// text is no such address.
bool NormalAddress(int family, const char *text, char *out, std::size_t size) {
  unsigned char binary[sizeof(in6_addr)];
  return inet_pton(family, text, binary) == 1 &&
         inet_ntop(family, binary, out, static_cast<socklen_t>(size)) != nullptr;
}

/// Appends text to the target at *n (sized so it always fits).
void Append(char *target, std::size_t *n, const char *text) {
  const std::size_t length = std::strlen(text);
  std::memcpy(target + *n, text, length);
  *n += length;
  target[*n] = '\0';
}

void AppendEncoded(char *target, std::size_t *n, const char *value) {
  *n += PercentEncode(target + *n, kTargetSize - *n, value);
}

/// The checks that need no address work; kOk when the rest may go on.
RequestResult CheckInputs(const Dyndns2Inputs &in) {
  if (!IsServer(in.server)) return RequestResult::kBadServer;
  if (!IsRequestPath(in.path)) return RequestResult::kBadPath;
  if (in.names->count == 0) return RequestResult::kNoNames;
  if (in.names->count > 1 && !in.several_names) return RequestResult::kSeveralNames;
  if (std::strlen(in.login) > kMaxAccountTextLength || std::strlen(in.password) > kMaxAccountTextLength)
    return RequestResult::kAccountTooLong;
  // RFC 7617: the user-id ends at the first colon; the password may hold any.
  if (std::strchr(in.login, ':') != nullptr) return RequestResult::kLoginHasColon;
  const bool v4 = in.ipv4[0] != '\0';
  const bool v6 = in.ipv6[0] != '\0';
  if (!v4 && !v6) return RequestResult::kNoAddress;
  if (v6 && in.ipv6_form == Ipv6Form::kNone) return RequestResult::kIpv6NotTaken;
  if (v4 && v6 && in.ipv6_form == Ipv6Form::kOwnRequest) return RequestResult::kIpv6OwnRequest;
  return RequestResult::kOk;
}

void WriteAuthorization(const Dyndns2Inputs &in, char *out, std::size_t size) {
  // login ':' password, wiped once encoded.
  char credentials[2 * kMaxAccountTextLength + 2];
  const std::size_t login_length = std::strlen(in.login);
  const std::size_t password_length = std::strlen(in.password);
  std::memcpy(credentials, in.login, login_length);
  credentials[login_length] = ':';
  std::memcpy(credentials + login_length + 1, in.password, password_length);
  const std::size_t length = login_length + 1 + password_length;
  std::memcpy(out, "Basic ", 6);
  sodium_bin2base64(out + 6, size - 6, reinterpret_cast<const unsigned char *>(credentials), length,
                    sodium_base64_VARIANT_ORIGINAL);
  sodium_memzero(credentials, sizeof credentials);
}

}  // namespace

RequestResult BuildDyndns2Request(const Dyndns2Inputs &in, Dyndns2Request *request) {
  WipeDyndns2Request(request);
  const RequestResult checked = CheckInputs(in);
  if (checked != RequestResult::kOk) return checked;
  char ipv4[INET_ADDRSTRLEN] = "";
  char ipv6[INET6_ADDRSTRLEN] = "";
  if (in.ipv4[0] != '\0' && !NormalAddress(AF_INET, in.ipv4, ipv4, sizeof ipv4)) return RequestResult::kBadAddress;
  if (in.ipv6[0] != '\0' && !NormalAddress(AF_INET6, in.ipv6, ipv6, sizeof ipv6)) return RequestResult::kBadAddress;

  char *target = request->target;
  std::size_t n = 0;
  Append(target, &n, in.path);
  const char *query = std::strchr(in.path, '?');
  if (query == nullptr) {
    Append(target, &n, "?");
  } else if (target[n - 1] != '?' && target[n - 1] != '&') {
    Append(target, &n, "&");
  }
  // Each name is encoded on its own; the commas between them stay plain, as
  // dyndns2 servers split the value at them.
  Append(target, &n, "hostname=");
  for (int i = 0; i < in.names->count; ++i) {
    char name[kMaxHostNameLength + 1];
    NameAt(*in.names, i, name, sizeof name);
    if (i > 0) Append(target, &n, ",");
    AppendEncoded(target, &n, name);
  }
  const bool v4 = ipv4[0] != '\0';
  const bool v6 = ipv6[0] != '\0';
  if (v4) {
    Append(target, &n, "&myip=");
    AppendEncoded(target, &n, ipv4);
  }
  if (v6) {
    // kMyipv6 names the IPv6 address by a key of its own, also when it goes
    // alone; the other forms carry it in myip, behind the IPv4 one of a pair.
    if (in.ipv6_form == Ipv6Form::kMyipv6) {
      Append(target, &n, "&myipv6=");
    } else {
      Append(target, &n, v4 ? "," : "&myip=");
    }
    AppendEncoded(target, &n, ipv6);
  }

  ServerAuthority(in.server, request->host, sizeof request->host);
  std::snprintf(request->url, sizeof request->url, "%s%s%s", in.tls ? "https://" : "http://", request->host, target);
  WriteAuthorization(in, request->authorization, sizeof request->authorization);
  std::snprintf(request->user_agent, sizeof request->user_agent, "%s%s", kUserAgentPrefix, ClientVersion);
  return RequestResult::kOk;
}

int PlanDyndns2Requests(const Provider &provider, const char *server, bool ipv4, bool ipv6, Dyndns2Send out[2]) {
  if (provider.ipv6 == Ipv6Form::kNone) ipv6 = false;
  if (!ipv4 && !ipv6) return 0;
  if (provider.ipv6 != Ipv6Form::kOwnRequest) {
    out[0] = Dyndns2Send{server, ipv4, ipv6};
    return 1;
  }
  int n = 0;
  if (ipv4) out[n++] = Dyndns2Send{server, true, false};
  if (ipv6) out[n++] = Dyndns2Send{provider.ipv6_host, false, true};
  return n;
}

void WipeDyndns2Request(Dyndns2Request *request) { sodium_memzero(request, sizeof *request); }
