// SPDX-License-Identifier: GPL-2.0-or-later
// The environment of the base services, as one seam: the clock, waits on it,
// thread start, the locale's country information, the bell and random numbers.
//
// The platform calls (DosQuerySysInfo, DosGetDateTime, DosSleep and the event
// semaphores, DosCreateThread, DosQueryCtryInfo, DosBeep, RandomNumber) check
// their arguments and then ask the environment in force. BaseEnv's own methods
// are the system's, and the program runs on DefaultBaseEnv() unless something
// else is installed. A test installs a subclass that overrides what it drives
// (the test clock of tests/support, a thread start that fails, a bell that
// counts) and forwards the rest to DefaultBaseEnv().
// Thread rules: SetBaseEnv and every method may be called from any thread.
// WaitFor runs with the wait ground's lock held (platform/base/clock_wait.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/clock.h"
#include "platform/base/clock_wait.h"
#include "platform/base/country_info.h"
#include "platform/base/platform_types.h"
#include "platform/base/thread.h"

class BaseEnv {
 public:
  virtual ~BaseEnv() = default;

  /// Reads the seconds clock and the millisecond count into *reading.
  /// Returns NO_ERROR, or an error (ERROR_CLOCK_UNAVAILABLE) and *reading unread.
  virtual APIRET ReadClock(ClockReading *reading);

  /// The local date and time. REQUIRES: dt is not null.
  virtual APIRET LocalDateTime(DATETIME *dt);

  /// Blocks until wait.Woken() holds, wait.ms() have passed on this clock or
  /// the clock in force changes; returns wait.Woken() at the end. A wait
  /// without a wake test may give up the lock for its whole time.
  /// REQUIRES: the wait ground's lock is held through wait.hold().
  virtual bool WaitFor(ClockWait &wait);

  /// Starts request's thread (platform/base/thread.h); a joinable one is given to
  /// *joinable. Returns NO_ERROR, or the error that left no thread.
  virtual APIRET StartThread(const ThreadRequest &request, JoinableThread *joinable);

  /// Fills *info from the locale the process environment names. Returns
  /// NO_ERROR, or ERROR_NLS_NO_COUNTRY_FILE and *info untouched.
  virtual APIRET ReadCountry(COUNTRYINFO *info);

  /// Rings the bell once.
  virtual void Bell(ULONG frequency, ULONG duration_ms);

  /// A random number, all 32 bits of it; the system's cannot be foretold.
  virtual std::uint32_t Random();

 private:
  // The message about a locale that cannot be loaded is given once per
  // environment: once per run for the program.
  std::atomic<bool> locale_reported_{false};
};

/// The system's environment.
BaseEnv &DefaultBaseEnv();

/// The environment the base services ask: the installed one, else the default.
BaseEnv &CurrentBaseEnv();

/// Installs env for every base service (nullptr: the default). Waits that
/// have begun go on in the environment they began in.
/// REQUIRES: env outlives its use, also by waits begun under it.
void SetBaseEnv(BaseEnv *env);

/// An environment that hands every call to another: a test derives from it
/// to override one service and keep the one in force for the rest.
/// REQUIRES: target outlives the wrapper.
class BaseEnvWrapper : public BaseEnv {
 public:
  explicit BaseEnvWrapper(BaseEnv &target) : target_(target) {}

  /// The environment the calls go to.
  BaseEnv &target() const { return target_; }

  APIRET ReadClock(ClockReading *reading) override { return target_.ReadClock(reading); }
  APIRET LocalDateTime(DATETIME *dt) override { return target_.LocalDateTime(dt); }
  bool WaitFor(ClockWait &wait) override { return target_.WaitFor(wait); }
  APIRET StartThread(const ThreadRequest &request, JoinableThread *joinable) override {
    return target_.StartThread(request, joinable);
  }
  APIRET ReadCountry(COUNTRYINFO *info) override { return target_.ReadCountry(info); }
  void Bell(ULONG frequency, ULONG duration_ms) override { target_.Bell(frequency, duration_ms); }
  std::uint32_t Random() override { return target_.Random(); }

 private:
  BaseEnv &target_;
};
