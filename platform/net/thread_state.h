// SPDX-License-Identifier: GPL-2.0-or-later
// What the socket layer keeps for each thread, and the waits it bounds by the
// thread's transaction deadline: shared by the socket calls (net.cpp) and the
// name resolution (resolver.cpp).
//
// Thread rules: ThisThreadNet is the calling thread's own record; the rest is
// thread-safe.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <chrono>

namespace net::internal {

using Clock = std::chrono::steady_clock;

/// The most addresses one resolution keeps.
inline constexpr int kMaxAddresses = 16;

/// One thread's socket error, its running deadline, and the storage of the
/// host entry and address text that the calls hand back.
struct ThreadNet {
  int error = 0;
  bool deadline_running = false;
  Clock::time_point deadline{};
  hostent entry{};
  in_addr addresses[kMaxAddresses]{};
  char *address_list[kMaxAddresses + 1]{};
  char *aliases[1]{};
  char name[256]{};
  char text[INET_ADDRSTRLEN]{};
};

/// The calling thread's record.
ThreadNet &ThisThreadNet();

/// The platform's number for a Linux errno value.
int PlatformError(int linux_error);

/// Aborts the process with a message when the blocking check says a lock is
/// held (SetBlockingCheck); call names the call for the message.
void CheckNotBlockingUnderLock(const char *call);

/// A new deadline: the transaction time-out from now.
Clock::time_point DeadlineFromNow();

enum class Wait { kReady, kDeadline, kClosing, kFailed };

/// Waits for events on fd until the deadline, or until the program's close
/// begins, through the thread's wait hook. kFailed leaves poll's errno.
Wait WaitUntil(int fd, short events, Clock::time_point deadline);

}  // namespace net::internal
