// Thread creation for the program's background worker.
//
// DosCreateThread starts a detached POSIX thread that runs proc(param). The
// stack size asked for is a minimum: it is raised to what the C library's
// resolver needs (getaddrinfo uses far more than the 25000 bytes the worker
// asks for), at least kMinThreadStack and PTHREAD_STACK_MIN.
// Thread rules: callable from any thread.
#pragma once

#include "platform/base/platform_types.h"

inline constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr APIRET ERROR_MAX_THRD_REACHED = 164;

/// The smallest stack a thread is given.
inline constexpr ULONG kMinThreadStack = 256 * 1024;

/// Starts proc(param) on a new detached thread at once (flags are accepted
/// and ignored: every thread starts immediately). *ptid receives a thread id
/// that is never 0. Returns 0, or non-zero when the thread cannot be created.
/// REQUIRES: ptid and proc are not null.
APIRET DosCreateThread(TID *ptid, void (*proc)(ULONG), ULONG param, ULONG flags, ULONG stack_size);

/// Test seam: the next DosCreateThread fails with ERROR_MAX_THRD_REACHED
/// without creating a thread; the one after it works again.
void FailNextThreadCreationForTesting();

/// The stack size DosCreateThread gives a thread that asked for requested.
ULONG EffectiveThreadStackSize(ULONG requested);
