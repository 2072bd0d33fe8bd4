// SPDX-License-Identifier: GPL-2.0-or-later
// When the worker tries again after a passing fault.
//
// A passing fault is a failure found here (the name could not be resolved,
// no connection, a send or receive failed or timed out, an answer without a
// status or without an address, the interface could not be read): the
// network, not the account, is in the way, and it is tried again
// after 1, 2, 4, 8 ... minutes, never more than the interval. Each pause is
// spread by up to a fifth either way at random, so that a service which is
// down on a period is not met in the same phase at every try. A status the
// service answered is the service saying no and is never retried.
// Thread rules: plain values; the worker keeps its schedules to itself.
#pragma once

#include <cstdint>

#include "protocol/provider_result.h"
#include "state/update_result.h"

/// True for a result that is retried: the failures of the network, the
/// transfer and the interface (-1 to -14), and a provider's passing faults
/// (protocol/provider_result.h). A password the store could not give (-15)
/// is not: it is read once at start, so trying again cannot mend it; nor is
/// any status the service answered.
inline bool IsPassingFault(UpdateResult result) {
  return (result >= ResultNoStatusNotSaved && result <= ResultNoStatus) || IsProviderPassingFault(result);
}

/// The first pause, doubled after each fault in a row.
inline constexpr std::uint32_t kFirstRetrySeconds = 60;

/// How far a pause is spread either way at random, in percent.
inline constexpr std::uint32_t kRetryJitterPercent = 20;

/// The tries in a row that failed, and when the next one is due.
struct RetrySchedule {
  int faults = 0;           // 0: nothing to try again
  std::uint32_t since = 0;  // clock reading of the latest fault
  std::uint32_t pause = 0;  // seconds from since to the next try
};

/// The pause after the given number of faults in a row (1 or more):
/// 60 s doubled for each fault after the first, at most interval seconds.
std::uint32_t RetryPause(int faults, std::uint32_t interval);

/// pause spread by random (all 32 bits): from pause less kRetryJitterPercent
/// (random 0) to pause plus nearly as much; 2^31 leaves it as it is.
std::uint32_t JitteredPause(std::uint32_t pause, std::uint32_t random);

/// Notes one more fault at now: the next try is RetryPause later, spread by a
/// random number (platform/base/random.h), at most interval seconds, and
/// never sooner than least_seconds (the provider's trouble asks for 30
/// minutes).
void NoteFault(RetrySchedule *schedule, std::uint32_t now, std::uint32_t interval, std::uint32_t least_seconds = 0);

/// True when a try is pending and its time has come. The elapsed time is an
/// unsigned difference, so a clock set back makes it due at once.
bool RetryDue(const RetrySchedule &schedule, std::uint32_t now);

/// Seconds from now until the pending try is due; 0 when it is due already.
/// REQUIRES: a try is pending (schedule.faults > 0).
std::uint32_t RetryWait(const RetrySchedule &schedule, std::uint32_t now);

/// The pause before the next try, in whole minutes (rounded up).
int RetryMinutes(const RetrySchedule &schedule);
