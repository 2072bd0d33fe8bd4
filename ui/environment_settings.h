// SPDX-License-Identifier: GPL-2.0-or-later
// The settings the program takes from its environment, checked before
// anything is loaded or sent: KIVRO_SERVICE_HOST, KIVRO_NET_TIMEOUT and
// KIVRO_SECRETS. A variable that is set must hold a valid value; one that is
// not set means its default.
// Thread rules: the first thread, at start-up; the checks are pure functions.
#pragma once

// IsValidHostName, the check of KIVRO_SERVICE_HOST, is shared with the
// profile's Server key.
#include "state/host_name.h"

/// True, with *seconds set, when text is a whole number of seconds from 1 to
/// 3600 written in decimal digits only.
/// REQUIRES: text and seconds not null.
bool ParseTimeoutSeconds(const char *text, long *seconds);

/// True when text names a password store: "file" or "secret-service".
/// REQUIRES: text not null.
bool IsPasswordStoreName(const char *text);

/// Checks every variable of the environment that is set. False, after one
/// message on standard error for each bad value, when any is not valid.
bool CheckEnvironmentSettings();
