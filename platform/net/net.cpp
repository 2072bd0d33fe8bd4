// SPDX-License-Identifier: GPL-2.0-or-later
// Linux's interface ioctls share their names with the platform's commands, so
// take their numbers first and drop the macros before net.h declares ours.
#include <net/if.h>
#include <sys/ioctl.h>

namespace {
// Numbers for the ::ioctl calls in os2_ioctl. The function compares its command with net.h's own
// values, such as 0x6911, and the kernel is never given those.
constexpr unsigned long kLinuxGetFlags = SIOCGIFFLAGS;
constexpr unsigned long kLinuxGetAddress = SIOCGIFADDR;
}  // namespace
#undef SIOCGIFFLAGS
#undef SIOCGIFADDR

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/base/diagnose.h"
#include "platform/net/closing.h"
#include "platform/net/net.h"
#include "platform/net/thread_state.h"

namespace net {
namespace internal {
namespace {

// Holds the error number, the running deadline and the inet_ntoa text, so calls on different
// threads need no lock between them.
thread_local ThreadNet this_thread_net;
thread_local WaitHook this_thread_wait_hook = nullptr;

std::atomic<bool (*)()> blocking_check{nullptr};

// Linux errno values and the platform's numbers for them.
struct ErrorMapping {
  int linux_error;
  int platform_error;
};

// EWOULDBLOCK has no row because it equals EAGAIN on Linux.
constexpr ErrorMapping kErrorTable[] = {
    {EPERM, SOCEPERM},
    {ENOENT, SOCENOENT},
    {EINTR, SOCEINTR},
    {EIO, SOCEIO},
    {ENXIO, SOCENXIO},
    {EBADF, SOCEBADF},
    {EACCES, SOCEACCES},
    {EFAULT, SOCEFAULT},
    {ENODEV, SOCENODEV},
    {EINVAL, SOCEINVAL},
    {EMFILE, SOCEMFILE},
    {EPIPE, SOCEPIPE},
    {EAGAIN, SOCEWOULDBLOCK},
    {EINPROGRESS, SOCEINPROGRESS},
    {EALREADY, SOCEALREADY},
    {ENOTSOCK, SOCENOTSOCK},
    {EMSGSIZE, SOCEMSGSIZE},
    {EPROTONOSUPPORT, SOCEPROTONOSUPPORT},
    {EOPNOTSUPP, SOCEOPNOTSUPP},
    {EAFNOSUPPORT, SOCEAFNOSUPPORT},
    {EADDRINUSE, SOCEADDRINUSE},
    {EADDRNOTAVAIL, SOCEADDRNOTAVAIL},
    {ENETDOWN, SOCENETDOWN},
    {ENETUNREACH, SOCENETUNREACH},
    {ENETRESET, SOCENETRESET},
    {ECONNABORTED, SOCECONNABORTED},
    {ECONNRESET, SOCECONNRESET},
    {ENOBUFS, SOCENOBUFS},
    {EISCONN, SOCEISCONN},
    {ENOTCONN, SOCENOTCONN},
    {ESHUTDOWN, SOCESHUTDOWN},
    {ETIMEDOUT, SOCETIMEDOUT},
    {ECONNREFUSED, SOCECONNREFUSED},
    {EHOSTDOWN, SOCEHOSTDOWN},
    {EHOSTUNREACH, SOCEHOSTUNREACH},
};

}  // namespace

ThreadNet &ThisThreadNet() { return this_thread_net; }

// The first matching row wins. An errno without a row keeps its value inside the result: 92 gives
// 11092, so the Linux number can be recovered by subtracting SOCEOTHER.
int PlatformError(int linux_error) {
  for (const ErrorMapping &m : kErrorTable) {
    if (m.linux_error == linux_error) return m.platform_error;
  }
  return SOCEOTHER + linux_error;
}

void CheckNotBlockingUnderLock(const char *call) {
  // Loaded once, so the null test and the call use the same pointer even if another thread changes
  // the check in between.
  bool (*held)() = blocking_check.load();
  if (held != nullptr && held()) {
    Diagnose("%s called while a lock is held; a network call must never block under a lock", call);
    std::abort();
  }
}

// The length is looked up at each call, so a changed KIVRO_NET_TIMEOUT affects the next deadline
// and never moves one already taken.
Clock::time_point DeadlineFromNow() { return Clock::now() + std::chrono::milliseconds(TransactionTimeoutMs()); }

// Waits on fd and the closing descriptor together. Closing is tested before the clock, so it wins
// when the deadline has passed as well. kReady means only that poll reported something on fd,
// perhaps an error, so the caller must still make its system call to learn the outcome. On kFailed
// errno is left as the wait set it.
Wait WaitUntil(int fd, short events, Clock::time_point deadline) {
  const int closing = ClosingDescriptor();
  for (;;) {
    if (Closing()) return Wait::kClosing;
    const auto now = Clock::now();
    if (now >= deadline) return Wait::kDeadline;
    // Rounded up: with 0.4 ms left, rounding down would give a timeout of 0 and the loop would
    // spin until the deadline. The longest timeout, 86400000 ms, fits in an int.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    pollfd p[2] = {{fd, events, 0}, {closing, POLLIN, 0}};
    // Without a closing descriptor only the first entry is passed. The second one's revents then
    // stays 0, so the test below cannot report closing.
    const nfds_t count = closing >= 0 ? 2 : 1;
    const int r = this_thread_wait_hook != nullptr ? this_thread_wait_hook(p, count, static_cast<int>(left))
                                                   : ::poll(p, count, static_cast<int>(left));
    if (r > 0) return p[1].revents != 0 ? Wait::kClosing : Wait::kReady;
    // A result of 0 or an interrupted wait goes round again. The time left is worked out anew from
    // the fixed deadline, so repeated signals or a hook that returns early cannot lengthen the
    // wait.
    if (r < 0 && errno != EINTR) return Wait::kFailed;
  }
}

}  // namespace internal

namespace {

using internal::CheckNotBlockingUnderLock;
using internal::Clock;
using internal::DeadlineFromNow;
using internal::PlatformError;
using internal::ThisThreadNet;
using internal::ThreadNet;
using internal::Wait;
using internal::WaitUntil;

constexpr long kDefaultTimeoutMs = 30000;
// A day is far more than any transaction needs; it keeps the arithmetic small.
constexpr double kLongestTimeoutSeconds = 86400.0;

std::atomic<SocketEnv *> socket_env{nullptr};

// Records errno as the thread's socket error and returns -1.
int FailWithErrno() {
  // Must run before anything else can change errno after the failed call.
  ThisThreadNet().error = PlatformError(errno);
  return -1;
}

int Fail(int platform_error) {
  ThisThreadNet().error = platform_error;
  return -1;
}

// A call cut short by the program's close reads as an interrupted one.
int FailClosing() {
  errno = EINTR;
  return Fail(SOCEINTR);
}

// Parses a positive number of seconds; false for anything else.
bool ParseSeconds(const char *text, double *seconds) {
  if (text == nullptr || *text == '\0') return false;
  char *end = nullptr;
  // strtod reports a value out of range only through errno and does not clear it on success, so an
  // older error would otherwise refuse good text.
  errno = 0;
  const double value = std::strtod(text, &end);
  // The whole text must be the number: "10s" stops at the s and is refused.
  if (errno != 0 || end == text || *end != '\0') return false;
  if (!std::isfinite(value) || value <= 0.0 || value > kLongestTimeoutSeconds) return false;
  *seconds = value;
  return true;
}

/// Seconds as milliseconds, a fraction of one counted as a whole one.
/// REQUIRES: seconds within ParseSeconds' range.
long WholeMillisecondsUp(double seconds) {
  // 1.5 gives 1500 and 0.0004 gives 0.4, which is cut to 0 and then raised to 1. A positive
  // setting thus never becomes a timeout of 0.
  const double ms = seconds * 1000.0;
  long whole = static_cast<long>(ms);
  if (static_cast<double>(whole) < ms) ++whole;
  return whole;
}

// The deadline of a connect, send or recv: the running one, else one of its own.
Clock::time_point CallDeadline() {
  ThreadNet &t = ThisThreadNet();
  if (t.deadline_running) return t.deadline;
  // Not stored in the thread's state, so each such call gets the full length: a connect and a
  // following recv may each wait 30 seconds by default.
  return DeadlineFromNow();
}

}  // namespace

long TransactionTimeoutMs() {
  static std::mutex mutex;
  static std::string last_text;
  static bool parsed = false;
  static long timeout_ms = kDefaultTimeoutMs;
  // Guards the cached text and its result, which all threads share.
  std::lock_guard<std::mutex> lock(mutex);
  const char *value = std::getenv("KIVRO_NET_TIMEOUT");
  const std::string text = value != nullptr ? value : "";
  // Unchanged text returns the earlier result, so a bad value is reported when it is first seen
  // and not at every deadline.
  if (parsed && text == last_text) return timeout_ms;
  parsed = true;
  last_text = text;
  double seconds = 0;
  if (value == nullptr) {
    timeout_ms = kDefaultTimeoutMs;
  } else if (ParseSeconds(value, &seconds)) {
    timeout_ms = WholeMillisecondsUp(seconds);
  } else {
    Diagnose("KIVRO_NET_TIMEOUT \"%s\" is not a positive number of seconds; using 30", value);
    timeout_ms = kDefaultTimeoutMs;
  }
  return timeout_ms;
}

int socket(int domain, int type, int protocol) {
  const int s = ::socket(domain, type | SOCK_CLOEXEC, protocol);
  if (s < 0) return FailWithErrno();
  return s;
}

int connect(int s, const sockaddr *address, int length) {
  CheckNotBlockingUnderLock("connect");
  if (Closing()) return FailClosing();
  // Taken before the connection starts, so the whole call counts against it.
  const Clock::time_point deadline = CallDeadline();
  const int flags = ::fcntl(s, F_GETFL);
  if (flags < 0) return FailWithErrno();
  // Non-blocking mode makes the system's connect return at once and leaves the waiting to
  // WaitUntil. The saved flags are put back below on success and failure alike, so the caller's
  // socket keeps its mode.
  if (::fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) return FailWithErrno();
  int result = 0;
  int error = 0;
  // The C library's number of the failure, left in errno for whoever words it.
  int system_error = 0;
  if (::connect(s, address, static_cast<socklen_t>(length)) != 0) {
    // In both cases the connection goes on being made in the background, so its end is waited for
    // instead of calling connect again.
    if (errno != EINPROGRESS && errno != EINTR) {
      system_error = errno;
      error = PlatformError(errno);
    } else {
      const Wait wait = WaitUntil(s, POLLOUT, deadline);
      if (wait == Wait::kDeadline) {
        system_error = ETIMEDOUT;
        error = SOCETIMEDOUT;
      } else if (wait == Wait::kClosing) {
        system_error = EINTR;
        error = SOCEINTR;
      } else if (wait == Wait::kFailed) {
        system_error = errno;
        error = PlatformError(errno);
      } else {
        // POLLOUT is reported for a failed connection as well as a made one. SO_ERROR tells them
        // apart: 0 means connected, otherwise it is the errno of the failure.
        int so_error = 0;
        socklen_t so_length = sizeof so_error;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &so_error, &so_length) != 0) {
          system_error = errno;
          error = PlatformError(errno);
        } else if (so_error != 0) {
          system_error = so_error;
          error = PlatformError(so_error);
        }
      }
    }
  }
  ::fcntl(s, F_SETFL, flags);
  // errno is set only here because restoring the flags may have overwritten it. A timeout leaves
  // ETIMEDOUT in errno and 10060 in sock_errno.
  if (error != 0) {
    errno = system_error;
    result = Fail(error);
  }
  return result;
}

int SocketEnv::Send(int s, const char *data, int length, int flags) {
  // Fixed once for all rounds of the loop, so retries do not extend it.
  const Clock::time_point deadline = CallDeadline();
  for (;;) {
    const Wait wait = WaitUntil(s, POLLOUT, deadline);
    if (wait == Wait::kDeadline) return Fail(SOCEWOULDBLOCK);
    if (wait == Wait::kClosing) return FailClosing();
    if (wait == Wait::kFailed) return FailWithErrno();
    // MSG_DONTWAIT keeps a socket that is no longer writable from blocking past the deadline.
    // MSG_NOSIGNAL turns a vanished peer into EPIPE, reported as SOCEPIPE, instead of a signal
    // that would end the process by default.
    const ssize_t n = ::send(s, data, static_cast<std::size_t>(length), flags | MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    // These errors only mean nothing was sent this time, so the loop waits again. A lasting one
    // ends as SOCEWOULDBLOCK at the deadline.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return FailWithErrno();
  }
}

int SocketEnv::Recv(int s, char *buffer, int length, int flags) {
  const Clock::time_point deadline = CallDeadline();
  for (;;) {
    const Wait wait = WaitUntil(s, POLLIN, deadline);
    if (wait == Wait::kDeadline) return Fail(SOCEWOULDBLOCK);
    if (wait == Wait::kClosing) return FailClosing();
    if (wait == Wait::kFailed) return FailWithErrno();
    // Readiness can be gone by the time of the read, and MSG_DONTWAIT then gives EAGAIN and
    // another wait instead of a block without limit.
    const ssize_t n = ::recv(s, buffer, static_cast<std::size_t>(length), flags | MSG_DONTWAIT);
    // Includes 0, the end of the stream, which is not an error and leaves sock_errno as it was.
    if (n >= 0) return static_cast<int>(n);
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return FailWithErrno();
  }
}

SocketEnv &DefaultSocketEnv() {
  static SocketEnv env;
  return env;
}

// Stores the pointer without taking ownership.
void SetSocketEnv(SocketEnv *env) { socket_env.store(env); }

static SocketEnv &CurrentSocketEnv() {
  SocketEnv *env = socket_env.load();
  return env != nullptr ? *env : DefaultSocketEnv();
}

int send(int s, const char *data, int length, int flags) {
  // Checked here and not in SocketEnv, so an override is covered too.
  CheckNotBlockingUnderLock("send");
  return CurrentSocketEnv().Send(s, data, length, flags);
}

int recv(int s, char *buffer, int length, int flags) {
  CheckNotBlockingUnderLock("recv");
  return CurrentSocketEnv().Recv(s, buffer, length, flags);
}

int soclose(int s) {
  // Cleared before the close, so the deadline ends even when close fails. It belongs to the
  // thread, so closing any socket ends it.
  ThisThreadNet().deadline_running = false;
  if (::close(s) != 0) return FailWithErrno();
  return 0;
}

// Successful calls do not reset the number, so it means something only after a call has reported
// failure.
int sock_errno() { return ThisThreadNet().error; }

void SetSockErrno(int error) { ThisThreadNet().error = error; }

// On a little-endian machine 0x1234 becomes 0x3412; on a big-endian one the value is unchanged.
std::uint16_t bswap(std::uint16_t value) { return htons(value); }

// Works on copies of the record and writes back only at the end, so a failed query leaves the
// caller's record untouched. The copies also spare the char pointer any need for alignment.
int os2_ioctl(int s, unsigned long command, char *record, int length) {
  if (record == nullptr || length < static_cast<int>(sizeof(net::ifreq))) return Fail(SOCEINVAL);
  net::ifreq ours;
  std::memcpy(&ours, record, sizeof ours);
  // The 16-byte field must contain its zero byte, so a name has at most 15 characters.
  if (::strnlen(ours.name, sizeof ours.name) >= sizeof ours.name) return Fail(SOCEINVAL);
  ::ifreq theirs{};
  std::memcpy(theirs.ifr_name, ours.name, sizeof ours.name);
  if (command == SIOCGIFFLAGS) {
    if (::ioctl(s, kLinuxGetFlags, &theirs) != 0) return FailWithErrno();
    // The flags share their bytes with raw, so the clearing must come first. It leaves the 14
    // bytes after the flags word zero.
    std::memset(ours.raw, 0, sizeof ours.raw);
    ours.flags = static_cast<std::uint16_t>(theirs.ifr_flags);
  } else if (command == SIOCGIFADDR) {
    theirs.ifr_addr.sa_family = AF_INET;
    if (::ioctl(s, kLinuxGetAddress, &theirs) != 0) return FailWithErrno();
    // Takes the 16 bytes of the IPv4 socket address, family and port included.
    std::memcpy(ours.raw, &theirs.ifr_addr, sizeof ours.raw);
  } else {
    return Fail(SOCEINVAL);
  }
  std::memcpy(record, &ours, sizeof ours);
  return 0;
}

const char *inet_ntoa(in_addr address) {
  char *text = ThisThreadNet().text;
  if (::inet_ntop(AF_INET, &address, text, INET_ADDRSTRLEN) == nullptr) text[0] = '\0';
  return text;
}

void SetBlockingCheck(bool (*held)()) { internal::blocking_check.store(held); }

void CheckNoLockHeld(const char *call) { internal::CheckNotBlockingUnderLock(call); }

// WaitUntil looks the hook up for each wait, so a change takes effect at this thread's next one.
void SetThreadWaitHook(WaitHook hook) { internal::this_thread_wait_hook = hook; }

WaitHook ThreadWaitHook() { return internal::this_thread_wait_hook; }

}  // namespace net
