// SPDX-License-Identifier: GPL-2.0-or-later
// The two modes of update-service: serving, and hashing a password for the config.
#pragma once

#include "tools/update-service/options.h"

/// Reads one password line from standard input (without echo on a terminal)
/// and prints its hash. Returns the exit code.
int RunHashPassword(const Options &options);

/// Loads config and state, listens, writes the ready file and serves until
/// SIGTERM or SIGINT. Returns the exit code.
int RunService(const Options &options);
