// SPDX-License-Identifier: GPL-2.0-or-later
// A wait on the clock in force that another thread can end early: the ground
// of DosSleep and of the event semaphores.
//
// Every wait, whichever clock it runs on, blocks on one ground: one lock and
// one condition. A change that may end a wait (a post, a test clock moved on,
// a switch of the clock in force) is made under that lock and wakes every
// waiter to test its condition again; so a post ends a wait whichever
// environment the waiter began in.
// Thread rules: thread-safe. woken() and change() run with the ground's lock
// held: they only read or write plain fields and call nothing else.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/base/platform_types.h"

/// The lock and condition every wait blocks on.
struct WaitGround {
  std::mutex mutex;
  std::condition_variable changed;  // something a waiter tests may have changed
  std::uint64_t clock_changes = 0;  // switches of the clock in force; guarded by mutex
};

/// The process's one wait ground; never destroyed.
WaitGround &TheWaitGround();

/// Counts a switch of the clock in force and wakes every waiter, so waits
/// begun on the other clock end and begin again on this one.
/// REQUIRES: the ground's lock is held.
void NoteClockChange();

/// One wait in progress, as BaseEnv::WaitFor receives it.
class ClockWait {
 public:
  /// REQUIRES: hold holds the ground's lock.
  ClockWait(std::unique_lock<std::mutex> &hold, ULONG ms, bool (*woken)(void *), void *context)
      : hold_(hold), ms_(ms), woken_(woken), context_(context), clock_changes_(TheWaitGround().clock_changes) {}

  /// The time to wait, in milliseconds.
  ULONG ms() const { return ms_; }

  /// True when the waiter can be ended early.
  bool HasWakeTest() const { return woken_ != nullptr; }

  /// True when the waiter's early end holds. REQUIRES: the lock is held.
  bool Woken() const { return woken_ != nullptr && woken_(context_); }

  /// True once the clock in force has switched since the wait began.
  /// REQUIRES: the lock is held.
  bool ClockChanged() const { return TheWaitGround().clock_changes != clock_changes_; }

  /// The waiter's hold on the ground's lock.
  std::unique_lock<std::mutex> &hold() const { return hold_; }

 private:
  std::unique_lock<std::mutex> &hold_;
  ULONG ms_;
  bool (*woken_)(void *);
  void *context_;
  std::uint64_t clock_changes_;
};

/// Blocks until woken(context) holds or ms milliseconds have passed on the
/// clock in force (under the test clock: whole seconds, rounded up). A null
/// woken waits the full time. Returns woken()'s value at the end.
bool ClockWaitFor(ULONG ms, bool (*woken)(void *), void *context);

/// Runs change(context) with the ground's lock held, then wakes every waiter
/// to test its woken() again.
void ClockWake(void (*change)(void *), void *context);
