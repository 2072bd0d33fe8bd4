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

namespace {

struct Notifier {
  std::mutex mutex;
  bool resolved = false;
  int fd = -1;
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
    if (ResolveAddress(n)) n.fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  }
  return n.fd >= 0;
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
    sent = sendto(n.fd, text, std::strlen(text), MSG_NOSIGNAL | MSG_DONTWAIT,
                  reinterpret_cast<const sockaddr *>(&n.address), n.address_length);
  } while (sent < 0 && errno == EINTR);
  return sent >= 0;
}

ULONG WatchdogPingPeriodMs() {
  if (!ServiceManagerListens()) return 0;
  const char *pid = std::getenv("WATCHDOG_PID");
  if (pid != nullptr && pid[0] != '\0' && ReadDecimal(pid) != static_cast<std::int32_t>(getpid())) return 0;
  const char *usec = std::getenv("WATCHDOG_USEC");
  if (usec == nullptr || usec[0] < '0' || usec[0] > '9') return 0;
  const unsigned long long value = std::strtoull(usec, nullptr, 10);
  if (value == 0) return 0;
  const unsigned long long half_ms = value / 2000u;
  if (half_ms == 0) return 1;
  return half_ms > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<ULONG>(half_ms);
}

void ResetServiceManagerForTesting() {
  Notifier &n = TheNotifier();
  std::lock_guard<std::mutex> hold(n.mutex);
  if (n.fd >= 0) close(n.fd);
  n.fd = -1;
  n.resolved = false;
  n.address = sockaddr_un{};
  n.address_length = 0;
}
