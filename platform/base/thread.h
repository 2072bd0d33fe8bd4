// Thread creation for the program's background worker.
//
// DosCreateThread starts a detached POSIX thread that runs proc(param),
// through the base environment (platform/base/base_env.h). The stack size
// asked for is a minimum, raised to at least kMinThreadStack and
// PTHREAD_STACK_MIN: the worker asks for the 25000 bytes it was given on the
// old platform, and the C library calls it makes on its own stack (formatted
// output, the time zone, getaddrinfo on a numeric name or the hosts file) need
// more. A lookup through the name service does not run on the caller's stack:
// platform/net runs it on resolver threads of its own, which have the C
// library's default stack.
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

/// The stack size DosCreateThread gives a thread that asked for requested.
ULONG EffectiveThreadStackSize(ULONG requested);
