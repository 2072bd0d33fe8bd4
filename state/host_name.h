// SPDX-License-Identifier: GPL-2.0-or-later
// What counts as a host name for the update service: the check that
// KIVRO_SERVICE_HOST and the profile's Server key share.
//
// Thread rules: any thread; pure functions.
#pragma once

/// True when text is a host name: labels of 1 to 63 letters, digits and
/// hyphens, neither beginning nor ending with a hyphen, joined by dots, at
/// most 253 characters (one final dot allowed beyond them). An IPv4 literal
/// passes as such.
/// REQUIRES: text not null.
bool IsValidHostName(const char *text);
