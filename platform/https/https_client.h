// SPDX-License-Identifier: GPL-2.0-or-later
// The program's side of the HTTPS module (https_module.h): loading
// kivro-https.so the first time a GET is asked for, never before, and one GET
// with the program's deadline, close and wait.
//
// Thread rules: every call is thread-safe; the module is loaded once.
#pragma once

#include <cstddef>

#include "platform/https/https_module.h"

/// Outcome of HttpsGet when the module cannot be loaded (beside enum KivroHttpsOutcome).
inline constexpr int kHttpsNoModule = 100;

/// Loads the module unless it is loaded. True when it is there; else false
/// with the reason in why[why_size].
bool LoadHttpsModule(char *why, std::size_t why_size);

/// True once the module has been loaded into the process.
bool HttpsModuleLoaded();

/// One GET through the module. A timeout_ms of 0 or less takes the
/// transaction's deadline, KIVRO_NET_TIMEOUT from now; closing_fd and closing
/// are the program's close (platform/net/closing.h) unless the request gives
/// its own, and wait the calling thread's network wait (net::ThreadWaitHook:
/// on the UI thread the one that keeps the windows drawn). Returns an enum
/// KivroHttpsOutcome, or kHttpsNoModule with the reason in answer->detail.
int HttpsGet(const KivroHttpsRequest &request, KivroHttpsAnswer *answer);

/// A short English name of an outcome ("certificate expired"), for diagnoses.
const char *HttpsOutcomeName(int outcome);
