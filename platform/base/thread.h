// SPDX-License-Identifier: GPL-2.0-or-later
// Threads: the one way the program and its platform start one.
//
// StartThread starts a named thread through the base environment
// (platform/base/base_env.h), so a test can refuse or watch a start. A thread
// is detached (it ends on its own, or with the process) or joinable (its
// owner waits for it with JoinThread). The stack size asked for is a minimum,
// raised to at least kMinThreadStack and PTHREAD_STACK_MIN: the worker asks for
// the 25000 bytes it was given on the old platform, and the C library calls it
// makes on its own stack (formatted output, the time zone, getaddrinfo on a
// numeric name or the hosts file) need more. A lookup through the name service
// does not run on the caller's stack: platform/net runs it on resolver threads
// of its own. DosCreateThread is the platform's call for the same, detached.
//
// Every thread the program runs, by name, and its owner:
//   worker       ui/start_up.cpp (DosCreateThread): the background checks
//   signals      ui/process_signals.cpp: takes the process signals, posts
//   watchdog     ui/service_status.cpp: ticks the service manager's watchdog
//   second-start ui/second_start.cpp: hears a second start, posts the open
//   net-watch    platform/net/net_watch.cpp: the kernel's network news
//   resolver     platform/net/resolver.cpp: name lookups, at most two
//   fonts        platform/pm-qt/display_platform.cpp: the font configuration
//                read while Qt starts; joined before the window is built
//   session-bus  platform/pm-qt/display_platform.cpp: the session bus
//                connected ahead; joined when the display stops
//   icons        platform/pm-qt/frame_icons.cpp: a frame icon decoded while the
//                window is built; joined when the icon is taken
// Every thread but the first one only posts to windows, never sends.
//
// Thread rules: callable from any thread.
#pragma once

#include <pthread.h>

#include "platform/base/platform_types.h"

inline constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr APIRET ERROR_MAX_THRD_REACHED = 164;

/// The smallest stack a thread is given.
inline constexpr ULONG kMinThreadStack = 256 * 1024;

/// The longest thread name the kernel keeps, in bytes (a longer one is cut).
inline constexpr int kThreadNameMax = 15;

/// One thread to start.
struct ThreadRequest {
  const char *name = "";  ///< what ps -L, top -H and a debugger show
  void (*proc)(void *) = nullptr;
  void *arg = nullptr;
  ULONG stack_size = 0;   ///< a minimum, raised by EffectiveThreadStackSize
  bool joinable = false;  ///< the owner waits for it with JoinThread
};

/// A joinable thread that StartThread started; empty when none runs.
struct JoinableThread {
  pthread_t thread{};
  bool running = false;
};

/// Starts request.proc(request.arg) on a new thread at once. A joinable thread is
/// given to *joinable, which its owner must pass to JoinThread. Returns
/// NO_ERROR, or the error that left no thread.
/// REQUIRES: request.proc and request.name not null; joinable not null exactly when
/// request.joinable.
APIRET StartThread(const ThreadRequest &request, JoinableThread *joinable = nullptr);

/// Waits for a joinable thread to end and empties *joinable; does nothing for
/// an empty one.
void JoinThread(JoinableThread *joinable);

/// Starts proc(param) on a new detached thread at once (flags are accepted
/// and ignored: every thread starts immediately). *ptid receives a thread id
/// that is never 0. Returns 0, or non-zero when the thread cannot be created.
/// REQUIRES: ptid and proc are not null.
APIRET DosCreateThread(TID *ptid, void (*proc)(ULONG), ULONG param, ULONG flags, ULONG stack_size);

/// The stack size a thread is given that asked for requested.
ULONG EffectiveThreadStackSize(ULONG requested);
