// SPDX-License-Identifier: GPL-2.0-or-later
// Reading one HTTP/1.0 request head: the client's form (absolute URL, bare LF
// line ends, no Host header) as well as the ordinary one (relative URL, CR LF).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

/// The longest request head accepted, request line and headers together.
inline constexpr std::size_t kMaxRequestHead = 8192;

struct HttpRequest {
  std::string method;
  std::string path;                            // "/update.php"; the scheme and authority of an absolute URL dropped
  std::string query;                           // raw text behind '?', still percent-encoded
  std::map<std::string, std::string> headers;  // lower-case names; the first of duplicates

  /// The value of a header (name in lower case), empty when absent.
  std::string Header(const std::string &name) const;
};

/// The length of the request head once its ending empty line has arrived
/// (LF LF, CR LF CR LF or a mix), else 0.
std::size_t FindRequestEnd(std::string_view buffer);

/// Parses a complete head. On failure returns nothing and says why in error;
/// the reason never quotes the request, which may carry a password.
std::optional<HttpRequest> ParseRequest(std::string_view head, std::string &error);

/// Decodes %XX escapes; '+' stays a plus sign. Nothing for a broken escape or
/// an escaped zero byte.
std::optional<std::string> PercentDecode(std::string_view text);

using QueryValues = std::map<std::string, std::string>;

/// Splits "k=v&k2=v2" and decodes keys and values. A key given twice is refused,
/// so no two readers can disagree about which value counts.
std::optional<QueryValues> ParseQuery(std::string_view query, std::string &error);

/// The user and password of an "Authorization: Basic" value (split at the first ':').
std::optional<std::pair<std::string, std::string>> DecodeBasicAuth(std::string_view value);
