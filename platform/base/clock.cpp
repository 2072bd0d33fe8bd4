#include "platform/base/clock.h"

#include <time.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>

#include "platform/base/clock_wait.h"
#include "platform/base/thread.h"

namespace {

// One thread blocked in DosSleep (or a ClockWaitFor) under the test clock.
struct Sleeper {
  ULONG start;                      // test clock reading when the sleep began
  ULONG span;                       // whole seconds to sleep
  bool (*woken)(void *) = nullptr;  // an early end the waiter asked for
  void *context = nullptr;
};

struct TestClock {
  std::mutex mutex;
  std::condition_variable changed;  // the reading, the sleepers or the mode changed
  bool active = false;
  bool fails = false;
  ULONG now = 0;
  std::list<Sleeper> sleepers;
  bool have_date_time = false;
  DATETIME date_time{};
};

// Never destroyed: a thread may still wait on it while the process exits.
TestClock &Clock() {
  static TestClock *clock = new TestClock;
  return *clock;
}

// A sleeper still blocked: less than its span has passed on the test clock.
// Unsigned differences keep this right when the 32-bit reading wraps.
bool StillAsleep(const TestClock &clock, const Sleeper &s) {
  if (s.woken != nullptr && s.woken(s.context)) return false;
  return static_cast<ULONG>(clock.now - s.start) < s.span;
}

void RealSleep(ULONG ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

ULONG SystemValue(ULONG ordinal, const TestClock &clock, bool *known) {
  *known = true;
  const std::uint64_t seconds = clock.active ? clock.now : static_cast<std::uint64_t>(time(nullptr));
  switch (ordinal) {
    case QSV_TIME_LOW: return static_cast<ULONG>(seconds & 0xFFFFFFFFu);
    case QSV_TIME_HIGH: return static_cast<ULONG>(seconds >> 32);
    case QSV_MS_COUNT: {
      if (clock.active) return static_cast<ULONG>(seconds * 1000u);
      timespec ts{};
      clock_gettime(CLOCK_MONOTONIC, &ts);
      return static_cast<ULONG>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
    }
    default: *known = false; return 0;
  }
}

}  // namespace

APIRET DosSleep(ULONG ms) {
  ClockWaitFor(ms, nullptr, nullptr);
  return NO_ERROR;
}

bool ClockWaitFor(ULONG ms, bool (*woken)(void *), void *context) {
  TestClock &clock = Clock();
  std::unique_lock<std::mutex> hold(clock.mutex);
  const auto is_woken = [&] { return woken != nullptr && woken(context); };
  if (!clock.active) {
    if (woken == nullptr) {
      hold.unlock();
      RealSleep(ms);
      return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Ends early when the test clock is switched on meanwhile, as a sleeper
    // would under the test clock's own rules from then on.
    clock.changed.wait_until(hold, deadline, [&] { return is_woken() || clock.active; });
    return is_woken();
  }
  const ULONG span = ms / 1000 + (ms % 1000 != 0 ? 1 : 0);
  if (span == 0) return is_woken();
  auto me = clock.sleepers.insert(clock.sleepers.end(), Sleeper{clock.now, span, woken, context});
  clock.changed.notify_all();
  clock.changed.wait(hold, [&] { return !clock.active || !StillAsleep(clock, *me); });
  clock.sleepers.erase(me);
  clock.changed.notify_all();
  return is_woken();
}

void ClockWake(void (*change)(void *), void *context) {
  TestClock &clock = Clock();
  std::lock_guard<std::mutex> hold(clock.mutex);
  change(context);
  clock.changed.notify_all();
}

APIRET DosQuerySysInfo(ULONG first, ULONG last, void *buf, ULONG size) {
  if (buf == nullptr || first > last) return ERROR_INVALID_PARAMETER;
  const std::uint64_t needed = (static_cast<std::uint64_t>(last) - first + 1) * sizeof(ULONG);
  if (needed > size) return ERROR_BUFFER_OVERFLOW;
  TestClock &clock = Clock();
  std::lock_guard<std::mutex> hold(clock.mutex);
  if (clock.fails) return ERROR_CLOCK_UNAVAILABLE;
  auto *out = static_cast<unsigned char *>(buf);
  for (ULONG ordinal = first;; ++ordinal) {
    bool known = false;
    const ULONG value = SystemValue(ordinal, clock, &known);
    if (!known) return ERROR_INVALID_PARAMETER;
    std::memcpy(out, &value, sizeof value);
    out += sizeof value;
    if (ordinal == last) break;
  }
  return NO_ERROR;
}

APIRET DosGetDateTime(DATETIME *dt) {
  if (dt == nullptr) return ERROR_INVALID_PARAMETER;
  {
    TestClock &clock = Clock();
    std::lock_guard<std::mutex> hold(clock.mutex);
    if (clock.have_date_time) {
      *dt = clock.date_time;
      return NO_ERROR;
    }
  }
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
  dt->timezone = static_cast<SHORT>(-local.tm_gmtoff / 60);
  dt->weekday = static_cast<UCHAR>(local.tm_wday);
  return NO_ERROR;
}

void UseTestClock(ULONG start_seconds) {
  TestClock &clock = Clock();
  std::lock_guard<std::mutex> hold(clock.mutex);
  clock.active = true;
  clock.fails = false;
  clock.now = start_seconds;
  clock.changed.notify_all();
}

void UseSystemClock() {
  TestClock &clock = Clock();
  std::lock_guard<std::mutex> hold(clock.mutex);
  clock.active = false;
  clock.fails = false;
  clock.changed.notify_all();
}

void AdvanceTestClock(ULONG seconds) {
  TestClock &clock = Clock();
  std::lock_guard<std::mutex> hold(clock.mutex);
  clock.now += seconds;
  clock.changed.notify_all();
}

ULONG TestClockNow() {
  TestClock &clock = Clock();
  std::lock_guard<std::mutex> hold(clock.mutex);
  return clock.now;
}

bool WaitForSleepers(int count, int timeout_ms) {
  TestClock &clock = Clock();
  std::unique_lock<std::mutex> hold(clock.mutex);
  return clock.changed.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] {
    int asleep = 0;
    for (const Sleeper &s : clock.sleepers) {
      if (StillAsleep(clock, s)) ++asleep;
    }
    return clock.active && asleep >= count;
  });
}

void SetTestClockFails(bool fails) {
  TestClock &clock = Clock();
  std::lock_guard<std::mutex> hold(clock.mutex);
  clock.fails = fails;
}

void SetTestDateTime(const DATETIME *dt) {
  TestClock &clock = Clock();
  std::lock_guard<std::mutex> hold(clock.mutex);
  clock.have_date_time = dt != nullptr;
  if (dt != nullptr) clock.date_time = *dt;
}
