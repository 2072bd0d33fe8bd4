// SPDX-License-Identifier: GPL-2.0-or-later
// UpdateResult: the outcome of every protocol operation.
//
// Two kinds of outcome travel in it, and they never share a value. The update
// service's status is the number behind "status=" in its answer, any 32-bit
// number, passed on unchanged: a service that answers "status=-5" has said
// -5, which is no "connect failed" of ours. The program's own outcomes (the
// failures found here, the success of a query or a connect) are numbered
// below every 32-bit number: own outcome n is kOwnResults + n, so that
// ResultConnectFailed, own outcome -5, is kOwnResults - 5.
#pragma once

#include <cstdint>
#include <limits>

using UpdateResult = std::int64_t;

/// Own outcome 0; own outcome n is kOwnResults + n.
inline constexpr UpdateResult kOwnResults = -(std::int64_t{1} << 40);

/// The program's own outcome n.
constexpr UpdateResult OwnResult(std::int32_t n) { return kOwnResults + n; }

/// True for the program's own outcomes, false for every status of the service.
constexpr bool IsOwnResult(UpdateResult r) { return r < std::numeric_limits<std::int32_t>::min(); }

/// True for a failure the program found itself (an own outcome below 0).
constexpr bool IsOwnFailure(UpdateResult r) { return IsOwnResult(r) && r < kOwnResults; }

/// The number of a result as a line shows it: the service's status, or n of
/// own outcome n.
constexpr std::int32_t ResultNumber(UpdateResult r) {
  return static_cast<std::int32_t>(IsOwnResult(r) ? r - kOwnResults : r);
}

// The program's own outcomes.
inline constexpr UpdateResult ResultOk = OwnResult(0);
inline constexpr UpdateResult ResultConnected = OwnResult(1);  // ServiceConnect only; never leaves the protocol
inline constexpr UpdateResult ResultNoStatus = OwnResult(-1);
inline constexpr UpdateResult ResultResolveFailed = OwnResult(-2);
inline constexpr UpdateResult ResultNoSocket = OwnResult(-3);
inline constexpr UpdateResult ResultConnectTimedOut = OwnResult(-4);
inline constexpr UpdateResult ResultConnectFailed = OwnResult(-5);
inline constexpr UpdateResult ResultReadTimedOut = OwnResult(-6);
inline constexpr UpdateResult ResultReadFailed = OwnResult(-7);
inline constexpr UpdateResult ResultWriteTimedOut = OwnResult(-8);
inline constexpr UpdateResult ResultWriteFailed = OwnResult(-9);
inline constexpr UpdateResult ResultInterfaceDown = OwnResult(-10);
inline constexpr UpdateResult ResultNoInterfaceAddress = OwnResult(-11);
inline constexpr UpdateResult ResultNoInterfaceStatus = OwnResult(-12);
inline constexpr UpdateResult ResultNoVisibleAddress = OwnResult(-13);
// An answer without a status that could not be saved in the error file.
inline constexpr UpdateResult ResultNoStatusNotSaved = OwnResult(-14);
// The password store is there but could not be read: no update is sent.
inline constexpr UpdateResult ResultPasswordUnreadable = OwnResult(-15);

// A dyndns2 provider's outcomes, own outcomes of their own ranges. The lines
// of every name of an answer come from the answer the protocol in use keeps
// (protocol/protocol_in_use.h); the result says what the program does.
// - The answer: own outcome 100 + c for the Dyndns2Code c that decides
//   (protocol/dyndns2_answer.h): a final code of any name before the
//   provider's trouble before success; good 100 and nochg 101 are successes.
// - The transfer: own outcome -100 - n for the KivroHttpsOutcome n
//   (platform/https/https_module.h) of a GET that brought no answer, and
//   -200 for a module that could not be loaded.
// - The settings: own outcome -250, a provider that cannot be asked (an
//   unknown Provider, a Server or CheckIp it cannot use, names it does not
//   take); nothing was sent.
// - The address: own outcome -251, a check-ip page whose answer holds none;
//   -252, no IPv6 address of Device that can carry the AAAA record.
inline constexpr std::int32_t kProviderAnswerBase = 100;
inline constexpr std::int32_t kProviderAnswerLast = 199;
inline constexpr std::int32_t kHttpsOutcomeBase = -100;
inline constexpr std::int32_t kHttpsOutcomeLast = -200;

/// The provider's answer deciding by Dyndns2Code number code.
constexpr UpdateResult ProviderAnswerResult(int code) { return OwnResult(kProviderAnswerBase + code); }
/// A GET that ended with KivroHttpsOutcome number outcome (or the module's absence, 100).
constexpr UpdateResult HttpsFailureResult(int outcome) { return OwnResult(kHttpsOutcomeBase - outcome); }
inline constexpr UpdateResult ResultProviderGood = ProviderAnswerResult(0);
inline constexpr UpdateResult ResultProviderNochg = ProviderAnswerResult(1);
inline constexpr UpdateResult ResultProviderUnusable = OwnResult(-250);
inline constexpr UpdateResult ResultCheckIpNoAddress = OwnResult(-251);
inline constexpr UpdateResult ResultNoIpv6Address = OwnResult(-252);

/// True for a provider answer's result.
constexpr bool IsProviderAnswer(UpdateResult r) {
  return r >= OwnResult(kProviderAnswerBase) && r <= OwnResult(kProviderAnswerLast);
}
/// True for a result of a provider's transfer (HttpsFailureResult).
constexpr bool IsHttpsFailure(UpdateResult r) {
  return r <= OwnResult(kHttpsOutcomeBase) && r >= OwnResult(kHttpsOutcomeLast);
}
/// True for every result that only a provider gives.
constexpr bool IsProviderResult(UpdateResult r) {
  return IsProviderAnswer(r) || IsHttpsFailure(r) || r == ResultProviderUnusable || r == ResultCheckIpNoAddress ||
         r == ResultNoIpv6Address;
}

// Status numbers of the update service.
inline constexpr UpdateResult StatusAlreadySet = 0;
inline constexpr UpdateResult StatusSet = 1;
inline constexpr UpdateResult StatusNoHost = 2;
inline constexpr UpdateResult StatusBadPassword = 3;
inline constexpr UpdateResult StatusNoUser = 4;
inline constexpr UpdateResult StatusBanned = 6;
inline constexpr UpdateResult StatusPrivateAddress = 7;
inline constexpr UpdateResult StatusHostDisabled = 8;
inline constexpr UpdateResult StatusWebRedirect = 9;
inline constexpr UpdateResult StatusNoGroup = 10;
inline constexpr UpdateResult StatusGroupSet = 11;
inline constexpr UpdateResult StatusGroupAlreadySet = 12;
inline constexpr UpdateResult StatusClientDisabled = 99;

/// The one rule of success shared by the worker and the Status page: four
/// statuses of the service, and a provider's good or nochg.
constexpr bool IsUpdateSuccess(UpdateResult r) {
  return r == StatusAlreadySet || r == StatusSet || r == StatusGroupSet || r == StatusGroupAlreadySet ||
         r == ResultProviderGood || r == ResultProviderNochg;
}
