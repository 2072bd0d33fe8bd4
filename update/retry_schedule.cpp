#include "update/retry_schedule.h"

std::uint32_t RetryPause(int faults, std::uint32_t interval) {
  std::uint32_t pause = kFirstRetrySeconds;
  for (int i = 1; i < faults && pause < interval; ++i) pause *= 2;
  return pause < interval ? pause : interval;
}

void NoteFault(RetrySchedule *schedule, std::uint32_t now, std::uint32_t interval, std::uint32_t least_seconds) {
  if (schedule->faults < 1000) ++schedule->faults;
  schedule->since = now;
  const std::uint32_t pause = RetryPause(schedule->faults, interval);
  schedule->pause = pause > least_seconds ? pause : least_seconds;
}

bool RetryDue(const RetrySchedule &schedule, std::uint32_t now) {
  return schedule.faults > 0 && now - schedule.since >= schedule.pause;
}

int RetryMinutes(const RetrySchedule &schedule) { return static_cast<int>((schedule.pause + 59) / 60); }
