// SPDX-License-Identifier: GPL-2.0-or-later
#include "update/retry_schedule.h"

#include "platform/base/random.h"

// Works out when a failed try is repeated. NoteFault counts the fault, spreads the pause from
// RetryPause with JitteredPause and stores the outcome, which RetryDue, RetryWait and RetryMinutes
// read. With an interval of 600, faults 1 to 5 give 60, 120, 240, 480 and 600 seconds before the
// spread.
std::uint32_t RetryPause(int faults, std::uint32_t interval) {
  std::uint32_t pause = kFirstRetrySeconds;
  for (int i = 1; i < faults && pause < interval; ++i) pause *= 2;
  return pause < interval ? pause : interval;
}

std::uint32_t JitteredPause(std::uint32_t pause, std::uint32_t random) {
  // A pause of 60 has a spread of 12 and ends between 48 and 71.
  const std::uint32_t spread = pause * kRetryJitterPercent / 100;
  // random's share of the range 0 .. 2 * spread: its middle leaves pause as it is.
  const auto offset = static_cast<std::uint32_t>((std::uint64_t{2} * spread * random) >> 32);
  return pause - spread + offset;
}

void NoteFault(RetrySchedule *schedule, std::uint32_t now, std::uint32_t interval, std::uint32_t least_seconds) {
  if (schedule->faults < 1000) ++schedule->faults;
  schedule->since = now;
  std::uint32_t pause = JitteredPause(RetryPause(schedule->faults, interval), RandomNumber());
  if (pause > interval) pause = interval;
  // Applied last, so the least pause wins over the interval: 1800 against 600 gives 1800.
  schedule->pause = pause > least_seconds ? pause : least_seconds;
}

bool RetryDue(const RetrySchedule &schedule, std::uint32_t now) {
  return schedule.faults > 0 && now - schedule.since >= schedule.pause;
}

std::uint32_t RetryWait(const RetrySchedule &schedule, std::uint32_t now) {
  const std::uint32_t elapsed = now - schedule.since;
  return elapsed >= schedule.pause ? 0 : schedule.pause - elapsed;
}

int RetryMinutes(const RetrySchedule &schedule) { return static_cast<int>((schedule.pause + 59) / 60); }
