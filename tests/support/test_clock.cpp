// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/test_clock.h"

#include <chrono>
#include <list>
#include <mutex>

#include "platform/base/base_env.h"
#include "platform/base/clock_wait.h"

namespace {

// One thread blocked in DosSleep (or a ClockWaitFor) under the test clock.
struct Sleeper {
  ULONG start;  // test clock reading when the sleep began
  ULONG span;   // whole seconds to sleep
  const ClockWait *wait;
};

// Every field is guarded by the wait ground's lock, as the waits that read it.
class TestClock : public BaseEnvWrapper {
 public:
  TestClock() : BaseEnvWrapper(DefaultBaseEnv()) {}

  APIRET ReadClock(ClockReading *reading) override {
    {
      std::lock_guard<std::mutex> hold(TheWaitGround().mutex);
      if (fails_) return ERROR_CLOCK_UNAVAILABLE;
      if (on_) {
        reading->seconds = now_;
        reading->ms_count = static_cast<ULONG>(static_cast<std::uint64_t>(now_) * 1000u);
        return NO_ERROR;
      }
    }
    return BaseEnvWrapper::ReadClock(reading);
  }

  APIRET LocalDateTime(DATETIME *dt) override {
    {
      std::lock_guard<std::mutex> hold(TheWaitGround().mutex);
      if (have_date_time_) {
        *dt = date_time_;
        return NO_ERROR;
      }
    }
    return BaseEnvWrapper::LocalDateTime(dt);
  }

  std::uint32_t Random() override {
    std::lock_guard<std::mutex> hold(TheWaitGround().mutex);
    if (!seeded_) return 0x80000000u;
    // SplitMix64: a full-period sequence from any seed.
    random_state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = random_state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
  }

  bool WaitFor(ClockWait &wait) override {
    if (!on_) return BaseEnvWrapper::WaitFor(wait);
    const ULONG span = wait.ms() / 1000 + (wait.ms() % 1000 != 0 ? 1 : 0);
    if (span == 0) return wait.Woken();
    std::condition_variable &changed = TheWaitGround().changed;
    auto me = sleepers_.insert(sleepers_.end(), Sleeper{now_, span, &wait});
    changed.notify_all();
    changed.wait(wait.hold(), [&] { return wait.ClockChanged() || !StillAsleep(*me); });
    sleepers_.erase(me);
    changed.notify_all();
    return wait.Woken();
  }

  // The controls below: REQUIRES the wait ground's lock.

  void SwitchOn(ULONG start_seconds) {
    const bool was_on = on_;
    on_ = true;
    fails_ = false;
    seeded_ = false;
    now_ = start_seconds;
    if (!was_on) NoteClockChange();
    TheWaitGround().changed.notify_all();
  }

  void SwitchOff() {
    const bool was_on = on_;
    on_ = false;
    fails_ = false;
    if (was_on) NoteClockChange();
    TheWaitGround().changed.notify_all();
  }

  void Advance(ULONG seconds) {
    now_ += seconds;
    TheWaitGround().changed.notify_all();
  }

  ULONG Now() const { return now_; }

  bool EnoughAsleep(int count) const {
    int asleep = 0;
    for (const Sleeper &s : sleepers_) {
      if (StillAsleep(s)) ++asleep;
    }
    return on_ && asleep >= count;
  }

  void SetFails(bool fails) { fails_ = fails; }

  void SetDateTime(const DATETIME *dt) {
    have_date_time_ = dt != nullptr;
    if (dt != nullptr) date_time_ = *dt;
  }

  void Seed(std::uint32_t seed) {
    seeded_ = true;
    random_state_ = seed;
  }

 private:
  // A sleeper still blocked: less than its span has passed on the test clock.
  // Unsigned differences keep this right when the 32-bit reading wraps.
  bool StillAsleep(const Sleeper &s) const {
    if (s.wait->Woken()) return false;
    return static_cast<ULONG>(now_ - s.start) < s.span;
  }

  bool on_ = false;
  bool fails_ = false;
  ULONG now_ = 0;
  std::list<Sleeper> sleepers_;
  bool have_date_time_ = false;
  DATETIME date_time_{};
  bool seeded_ = false;
  std::uint64_t random_state_ = 0;
};

// Never destroyed: a thread may still wait on it while the process exits.
TestClock &Clock() {
  static TestClock *clock = new TestClock;
  return *clock;
}

// Installs the test clock as the base environment, before its state changes,
// so a waiter that a switch wakes begins again on it.
TestClock &InstalledClock() {
  TestClock &clock = Clock();
  if (&CurrentBaseEnv() != &clock) SetBaseEnv(&clock);
  return clock;
}

}  // namespace

void UseTestClock(ULONG start_seconds) {
  TestClock &clock = InstalledClock();
  std::lock_guard<std::mutex> hold(TheWaitGround().mutex);
  clock.SwitchOn(start_seconds);
}

void UseSystemClock() {
  std::lock_guard<std::mutex> hold(TheWaitGround().mutex);
  Clock().SwitchOff();
}

void AdvanceTestClock(ULONG seconds) {
  std::lock_guard<std::mutex> hold(TheWaitGround().mutex);
  Clock().Advance(seconds);
}

ULONG TestClockNow() {
  std::lock_guard<std::mutex> hold(TheWaitGround().mutex);
  return Clock().Now();
}

bool WaitForSleepers(int count, int timeout_ms) {
  WaitGround &ground = TheWaitGround();
  std::unique_lock<std::mutex> hold(ground.mutex);
  return ground.changed.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                                 [&] { return Clock().EnoughAsleep(count); });
}

void SetTestClockFails(bool fails) {
  TestClock &clock = InstalledClock();
  std::lock_guard<std::mutex> hold(TheWaitGround().mutex);
  clock.SetFails(fails);
}

void SetTestDateTime(const DATETIME *dt) {
  TestClock &clock = InstalledClock();
  std::lock_guard<std::mutex> hold(TheWaitGround().mutex);
  clock.SetDateTime(dt);
}

void SeedTestRandom(std::uint32_t seed) {
  TestClock &clock = InstalledClock();
  std::lock_guard<std::mutex> hold(TheWaitGround().mutex);
  clock.Seed(seed);
}
