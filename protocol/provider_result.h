// SPDX-License-Identifier: GPL-2.0-or-later
// What a provider's outcome means for the program: the UpdateResult of a
// dyndns2 code or of a transfer that brought no answer, and whether it is a
// passing fault (tried again) and how soon at the earliest.
// Thread rules: any thread; pure functions.
#pragma once

#include <cstdint>

#include "platform/https/https_module.h"
#include "protocol/dyndns2_answer.h"
#include "state/update_result.h"

/// The result of an answer decided by code.
constexpr UpdateResult ResultOfCode(Dyndns2Code code) { return ProviderAnswerResult(static_cast<int>(code)); }

/// The code of a provider answer's result.
/// REQUIRES: IsProviderAnswer(result).
constexpr Dyndns2Code CodeOfResult(UpdateResult result) {
  return static_cast<Dyndns2Code>(ResultNumber(result) - kProviderAnswerBase);
}

/// The outcome of an HttpsFailureResult.
/// REQUIRES: IsHttpsFailure(result).
constexpr int OutcomeOfResult(UpdateResult result) { return kHttpsOutcomeBase - ResultNumber(result); }

/// True for a provider's result that is a passing fault: the provider's own
/// trouble (dnserr, 911, HTTP 5xx and 429), a check-ip page without an
/// address, no IPv6 address of Device that qualifies (addresses come and go
/// with the router's announcements), and a transfer stopped on the way by the network or by a
/// certificate check (a clock not yet set at boot makes "not yet valid"
/// for a while). A request that cannot be sent as configured (plain http
/// refused, a CaFile that cannot be read, no module) is not.
bool IsProviderPassingFault(UpdateResult result);

/// The least pause in seconds before result is tried again: the provider's
/// trouble kProviderTroubleMinutes, everything else 0.
std::uint32_t LeastRetrySeconds(UpdateResult result);

/// The one result of an answer for its names: the first final code among
/// them, else the first code of the provider's trouble, else the first
/// name's (a success).
/// REQUIRES: answer.count >= 1.
UpdateResult ResultOfAnswer(const Dyndns2Answer &answer);
