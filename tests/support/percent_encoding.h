// SPDX-License-Identifier: GPL-2.0-or-later
// Percent-encoding as the tests write and read request queries: the encoding
// of a value the way a client sends it, and the decoding of what a service
// received.
#pragma once

#include <string>
#include <string_view>

/// The RFC 3986 percent-encoding of text: every byte but the unreserved
/// characters (letters, digits, "-", ".", "_", "~") as %XX, upper case.
std::string PercentEncoded(std::string_view text);

/// text with each %XX (either case of hex digit) turned back into its byte;
/// a "%" not followed by two hex digits stays as it is.
std::string PercentDecoded(std::string_view text);
