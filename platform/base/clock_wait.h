// A wait on the clock in force that another thread can end early: the ground
// of DosSleep and of the event semaphores.
//
// Under the test clock a waiter counts as a sleeper for WaitForSleepers until
// its time has passed on the test clock or its woken() holds, so a test can
// tell a thread that is idle from one that has been woken and not yet run.
// Thread rules: thread-safe. woken() and change() run with the clock's lock
// held: they only read or write plain fields and call nothing else.
#pragma once

#include "platform/base/platform_types.h"

/// Blocks until woken(context) holds or ms milliseconds have passed on the
/// clock in force (under the test clock: whole seconds, rounded up). A null
/// woken waits the full time. Returns woken()'s value at the end.
bool ClockWaitFor(ULONG ms, bool (*woken)(void *), void *context);

/// Runs change(context) with the clock's lock held, then wakes every waiter
/// to test its woken() again.
void ClockWake(void (*change)(void *), void *context);
