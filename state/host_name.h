// SPDX-License-Identifier: GPL-2.0-or-later
// What counts as a host name: the one check that KIVRO_SERVICE_HOST, the
// profile's Server key and the names a provider is asked to update share.
//
// Thread rules: any thread; pure functions.
#pragma once

#include <cstddef>

/// True when text is a host name: labels of 1 to 63 letters, digits and
/// hyphens, neither beginning nor ending with a hyphen, joined by dots, at
/// most 253 characters (one final dot allowed beyond them). An IPv4 literal
/// passes as such.
/// REQUIRES: text not null.
bool IsValidHostName(const char *text);

/// True when the length bytes of text are a host name as above, without a
/// final dot.
bool IsHostName(const char *text, std::size_t length);
