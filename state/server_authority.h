// SPDX-License-Identifier: GPL-2.0-or-later
// What a provider's Server may be, the one check that the profile's Server
// key and the update request share: a host name or IPv4 address, or an IPv6
// address in brackets, each with an optional ":port" (1 to 65535), or a bare
// IPv6 address without a port ("::1"), as curl's users write them.
//
// Thread rules: any thread; pure functions.
#pragma once

#include <cstddef>

/// Writes the server of text into out[size] as a URL's authority and a Host
/// header carry it: the host (an IPv6 address in brackets), then ":port"
/// when text gives one. False, with out empty, for a text of no such form
/// or one that does not fit.
/// REQUIRES: text and out not null, size above 0.
bool ServerAuthority(const char *text, char *out, std::size_t size);
