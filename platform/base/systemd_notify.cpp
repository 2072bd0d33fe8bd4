// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/systemd_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/base/decimal.h"
#include "platform/base/diagnose.h"
#include "platform/base/escape_controls.h"
#include "platform/base/unique_fd.h"

namespace {

constexpr unsigned long long kMinWatchdogUsec = 1000000;
// Past this the period is held at its longest; the digits are still checked.
constexpr unsigned long long kMaxWatchdogUsec = 0xFFFFFFFFull * 2000u;

struct Notifier {
  std::mutex mutex;
  bool resolved = false;
  UniqueFd fd;
  sockaddr_un address{};
  socklen_t address_length = 0;
};

Notifier &TheNotifier() {
  static Notifier notifier;
  return notifier;
}

// Fills the address from NOTIFY_SOCKET: an absolute path, or '@' and the
// name of a socket in the abstract namespace. Anything else is not ours.
bool ResolveAddress(Notifier &n) {
  const char *name = std::getenv("NOTIFY_SOCKET");
  if (name == nullptr) return false;
  const std::size_t length = std::strlen(name);
  if (length < 2 || length >= sizeof n.address.sun_path || (name[0] != '/' && name[0] != '@')) return false;
  n.address.sun_family = AF_UNIX;
  std::memcpy(n.address.sun_path, name, length);
  if (name[0] == '@') n.address.sun_path[0] = '\0';
  // An abstract name has no terminator: its length is exactly what is given.
  n.address_length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length + (name[0] == '/' ? 1 : 0));
  return true;
}

// REQUIRES: n.mutex held.
bool Open(Notifier &n) {
  if (!n.resolved) {
    n.resolved = true;
    if (ResolveAddress(n)) n.fd.Reset(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  }
  return n.fd.valid();
}

}  // namespace

bool ServiceManagerListens() {
  Notifier &n = TheNotifier();
  std::lock_guard<std::mutex> hold(n.mutex);
  return Open(n);
}

bool NotifyServiceManager(const char *text) {
  Notifier &n = TheNotifier();
  std::lock_guard<std::mutex> hold(n.mutex);
  if (text == nullptr || !Open(n)) return false;
  // Never waits: a manager whose queue is full loses a message rather than
  // hold up the caller (the message loop, for the watchdog).
  ssize_t sent;
  do {
    sent = sendto(n.fd.get(), text, std::strlen(text), MSG_NOSIGNAL | MSG_DONTWAIT,
                  reinterpret_cast<const sockaddr *>(&n.address), n.address_length);
  } while (sent < 0 && errno == EINTR);
  return sent >= 0;
}

ULONG WatchdogPingPeriodMs() {
  if (!ServiceManagerListens()) return 0;
  const char *pid = std::getenv("WATCHDOG_PID");
  if (pid != nullptr && pid[0] != '\0' && ReadDecimal(pid) != static_cast<std::int32_t>(getpid())) return 0;
  const char *usec = std::getenv("WATCHDOG_USEC");
  if (usec == nullptr) return 0;
  // Whole microseconds, digits only, at least a second: a time-out so short
  // (or a value that is no number) would ask for pings by the thousand a
  // second, or none that mean anything.
  unsigned long long value = 0;
  bool number = usec[0] != '\0';
  for (const char *c = usec; number && *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') {
      number = false;
    } else if (value <= kMaxWatchdogUsec) {
      value = value * 10 + static_cast<unsigned>(*c - '0');
    }
  }
  if (!number || value < kMinWatchdogUsec) {
    Diagnose("WATCHDOG_USEC=%s is not a time-out of 1 s or more in microseconds; no watchdog pings are sent",
             EscapeControls(usec).c_str());
    return 0;
  }
  const unsigned long long half_ms = value / 2000u;
  return half_ms > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<ULONG>(half_ms);
}

void ResetServiceManagerForTesting() {
  Notifier &n = TheNotifier();
  std::lock_guard<std::mutex> hold(n.mutex);
  n.fd.Reset();
  n.resolved = false;
  n.address = sockaddr_un{};
  n.address_length = 0;
}
