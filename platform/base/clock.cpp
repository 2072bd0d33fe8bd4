// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/clock.h"

#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/base/base_env.h"
#include "platform/base/clock_wait.h"

namespace {

// Answers time queries and sleeps by asking the environment in force, and holds the system's own
// versions of those services. Sleeps and wakeable waits both enter through ClockWaitFor, which
// takes the one shared lock and hands it to WaitFor; wakers change state under that same lock and
// then notify.
void RealSleep(ULONG ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  // 2500 ms becomes 2 s and 500000000 ns, since nanosleep refuses a nanosecond part of a second or
  // more. A signal leaves the unslept rest in left, so the loop goes on with that.
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

ULONG SystemValue(ULONG ordinal, const ClockReading &reading, bool *known) {
  *known = true;
  switch (ordinal) {
    case QSV_TIME_LOW: return static_cast<ULONG>(reading.seconds & 0xFFFFFFFFu);
    case QSV_TIME_HIGH: return static_cast<ULONG>(reading.seconds >> 32);
    case QSV_MS_COUNT: return reading.ms_count;
    default: *known = false; return 0;
  }
}

}  // namespace

WaitGround &TheWaitGround() {
  // Never destroyed: a thread may still wait on it while the process exits.
  static WaitGround *ground = new WaitGround;
  return *ground;
}

void NoteClockChange() {
  WaitGround &ground = TheWaitGround();
  ++ground.clock_changes;
  ground.changed.notify_all();
}

APIRET BaseEnv::ReadClock(ClockReading *reading) {
  reading->seconds = static_cast<std::uint64_t>(time(nullptr));
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Summed in 64 bits, then cut to ULONG: the count wraps to 0 after 2^32 ms, about 49.7 days.
  reading->ms_count = static_cast<ULONG>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                         static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
  return NO_ERROR;
}

bool BaseEnv::WaitFor(ClockWait &wait) {
  if (!wait.HasWakeTest()) {
    // With nothing to test, the lock is dropped so that other waiters and wakers can go on during
    // the sleep. It is not taken again; the caller's unique_lock knows that it no longer owns it.
    wait.hold().unlock();
    RealSleep(wait.ms());
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait.ms());
  // Ends early when another clock comes into force meanwhile (a test switches
  // its clock on), as a waiter would under that clock's own rules from then on.
  TheWaitGround().changed.wait_until(wait.hold(), deadline, [&] { return wait.Woken() || wait.ClockChanged(); });
  return wait.Woken();
}

APIRET BaseEnv::LocalDateTime(DATETIME *dt) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  if (localtime_r(&ts.tv_sec, &local) == nullptr) return ERROR_INVALID_PARAMETER;
  dt->hours = static_cast<UCHAR>(local.tm_hour);
  dt->minutes = static_cast<UCHAR>(local.tm_min);
  dt->seconds = static_cast<UCHAR>(local.tm_sec);
  dt->hundredths = static_cast<UCHAR>(ts.tv_nsec / 10000000L);
  dt->day = static_cast<UCHAR>(local.tm_mday);
  dt->month = static_cast<UCHAR>(local.tm_mon + 1);
  dt->year = static_cast<USHORT>(local.tm_year + 1900);
  // tm_gmtoff counts seconds east of UTC, hence the sign change: 7200 gives -120.
  dt->timezone = static_cast<SHORT>(-local.tm_gmtoff / 60);
  dt->weekday = static_cast<UCHAR>(local.tm_wday);
  return NO_ERROR;
}

APIRET DosSleep(ULONG ms) {
  ClockWaitFor(ms, nullptr, nullptr);
  return NO_ERROR;
}

bool ClockWaitFor(ULONG ms, bool (*woken)(void *), void *context) {
  std::unique_lock<std::mutex> hold(TheWaitGround().mutex);
  ClockWait wait(hold, ms, woken, context);
  return CurrentBaseEnv().WaitFor(wait);
}

void ClockWake(void (*change)(void *), void *context) {
  WaitGround &ground = TheWaitGround();
  // Holding the lock across change keeps it from falling between a waiter's test and its block,
  // where the wake-up would be lost.
  std::lock_guard<std::mutex> hold(ground.mutex);
  change(context);
  ground.changed.notify_all();
}

APIRET DosQuerySysInfo(ULONG first, ULONG last, void *buf, ULONG size) {
  if (buf == nullptr || first > last) return ERROR_INVALID_PARAMETER;
  // Widened before the + 1, so the range 0 to 0xFFFFFFFF does not wrap to 0; 14 to 16 needs 12
  // bytes.
  const std::uint64_t needed = (static_cast<std::uint64_t>(last) - first + 1) * sizeof(ULONG);
  if (needed > size) return ERROR_BUFFER_OVERFLOW;
  ClockReading reading;
  // One reading serves the whole range, so the low and high halves of the seconds belong to the
  // same moment.
  const APIRET rc = CurrentBaseEnv().ReadClock(&reading);
  if (rc != NO_ERROR) return rc;
  auto *out = static_cast<unsigned char *>(buf);
  for (ULONG ordinal = first;; ++ordinal) {
    bool known = false;
    const ULONG value = SystemValue(ordinal, reading, &known);
    if (!known) return ERROR_INVALID_PARAMETER;
    std::memcpy(out, &value, sizeof value);
    out += sizeof value;
    if (ordinal == last) break;
  }
  return NO_ERROR;
}

APIRET DosGetDateTime(DATETIME *dt) {
  if (dt == nullptr) return ERROR_INVALID_PARAMETER;
  return CurrentBaseEnv().LocalDateTime(dt);
}
