// Linux's interface ioctls share their names with the platform's commands, so
// take their numbers first and drop the macros before net.h declares ours.
#include <net/if.h>
#include <sys/ioctl.h>

namespace {
constexpr unsigned long kLinuxGetFlags = SIOCGIFFLAGS;
constexpr unsigned long kLinuxGetAddress = SIOCGIFADDR;
}  // namespace
#undef SIOCGIFFLAGS
#undef SIOCGIFADDR

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/base/diagnose.h"
#include "platform/net/closing.h"
#include "platform/net/local_names.h"
#include "platform/net/net.h"
#include "platform/net/resolution_cache.h"

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kDefaultTimeoutMs = 30000;
// A day is far more than any transaction needs; it keeps the arithmetic small.
constexpr double kLongestTimeoutSeconds = 86400.0;
constexpr int kMaxAddresses = 16;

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

thread_local ThreadNet this_thread_net;
thread_local WaitHook this_thread_wait_hook = nullptr;

std::atomic<bool (*)()> blocking_check{nullptr};
std::atomic<SocketEnv *> socket_env{nullptr};
std::atomic<long> hand_offs{0};

// Linux errno values and the platform's numbers for them.
struct ErrorMapping {
  int linux_error;
  int platform_error;
};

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

int PlatformError(int linux_error) {
  for (const ErrorMapping &m : kErrorTable) {
    if (m.linux_error == linux_error) return m.platform_error;
  }
  return SOCEOTHER + linux_error;
}

// Records errno as the thread's socket error and returns -1.
int FailWithErrno() {
  this_thread_net.error = PlatformError(errno);
  return -1;
}

int Fail(int platform_error) {
  this_thread_net.error = platform_error;
  return -1;
}

// A call cut short by the program's close reads as an interrupted one.
int FailClosing() {
  errno = EINTR;
  return Fail(SOCEINTR);
}

void CheckNotBlockingUnderLock(const char *call) {
  bool (*held)() = blocking_check.load();
  if (held != nullptr && held()) {
    Diagnose("%s called while a lock is held; a network call must never block under a lock", call);
    std::abort();
  }
}

// Parses a positive number of seconds; false for anything else.
bool ParseSeconds(const char *text, double *seconds) {
  if (text == nullptr || *text == '\0') return false;
  char *end = nullptr;
  errno = 0;
  const double value = std::strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0') return false;
  if (!std::isfinite(value) || value <= 0.0 || value > kLongestTimeoutSeconds) return false;
  *seconds = value;
  return true;
}

Clock::time_point DeadlineFromNow() { return Clock::now() + std::chrono::milliseconds(TransactionTimeoutMs()); }

// The deadline of a connect, send or recv: the running one, else one of its own.
Clock::time_point CallDeadline() {
  ThreadNet &t = this_thread_net;
  if (t.deadline_running) return t.deadline;
  return DeadlineFromNow();
}

enum class Wait { kReady, kDeadline, kClosing, kFailed };

// Waits for events on fd until the deadline, or until the program's close
// begins. kFailed leaves poll's errno.
Wait WaitUntil(int fd, short events, Clock::time_point deadline) {
  const int closing = ClosingDescriptor();
  for (;;) {
    if (Closing()) return Wait::kClosing;
    const auto now = Clock::now();
    if (now >= deadline) return Wait::kDeadline;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    pollfd p[2] = {{fd, events, 0}, {closing, POLLIN, 0}};
    const nfds_t count = closing >= 0 ? 2 : 1;
    const int r = this_thread_wait_hook != nullptr ? this_thread_wait_hook(p, count, static_cast<int>(left))
                                                   : ::poll(p, count, static_cast<int>(left));
    if (r > 0) return p[1].revents != 0 ? Wait::kClosing : Wait::kReady;
    if (r < 0 && errno != EINTR) return Wait::kFailed;
  }
}

// One name resolution, shared by the thread that waits for it and the thread
// that runs it, so that a waiter that gives up at its deadline can leave. The
// runner makes done_fd readable once the result is in; a waiter that takes
// the result closes it at once, one that gave up leaves it to the last owner.
struct Resolution {
  Resolution() : done_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Resolution() {
    if (done_fd >= 0) ::close(done_fd);
  }
  Resolution(const Resolution &) = delete;
  Resolution &operator=(const Resolution &) = delete;

  std::mutex mutex;
  int done_fd;  // written and closed under mutex
  int count = 0;
  in_addr addresses[kMaxAddresses]{};
  std::string name;
};

void RunResolution(const std::shared_ptr<Resolution> &resolution) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *list = nullptr;
  int count = 0;
  in_addr found[kMaxAddresses]{};
  if (::getaddrinfo(resolution->name.c_str(), nullptr, &hints, &list) == 0) {
    for (addrinfo *a = list; a != nullptr && count < kMaxAddresses; a = a->ai_next) {
      if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
      found[count++] = reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr;
    }
    ::freeaddrinfo(list);
  }
  std::lock_guard<std::mutex> lock(resolution->mutex);
  resolution->count = count;
  std::memcpy(resolution->addresses, found, sizeof found);
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(resolution->done_fd, &one, sizeof one);
}

// The resolutions are run by at most two long-lived threads, each started
// when it is first needed: one serves the transactions, the other stands in
// while the first is held by a name server that does not answer, so a
// transaction rarely waits behind another's stuck lookup. A resolution that
// finds both held waits in line until its deadline. However many transactions
// give up on lookups that never answer, they hold two threads at most.
class Resolver {
 public:
  /// Puts the resolution in line; false when no thread could be started.
  bool Start(const std::shared_ptr<Resolution> &resolution) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(resolution);
    // A thread that cannot be started is no failure while another runs.
    if (queue_.size() > idle_ && threads_ < kMaxThreads) Launch();
    if (threads_ == 0) {
      queue_.pop_back();
      return false;
    }
    wake_.notify_one();
    return true;
  }

  /// Takes a resolution whose waiter gave up out of the line, if no thread
  /// has taken it yet (a thread that has finishes it on its own).
  void Abandon(const std::shared_ptr<Resolution> &resolution) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (*it != resolution) continue;
      queue_.erase(it);
      return;
    }
  }

 private:
  static constexpr int kMaxThreads = 2;

  // REQUIRES: mutex_ held.
  void Launch() {
    try {
      std::thread([this] { Loop(); }).detach();
    } catch (const std::system_error &) {
      return;
    }
    ++threads_;
  }

  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [this] { return !queue_.empty(); });
      --idle_;
      std::shared_ptr<Resolution> job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      RunResolution(job);
      job.reset();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Resolution>> queue_;
  std::size_t idle_ = 0;  // threads waiting for a resolution
  int threads_ = 0;
};

// Never destroyed: its threads live as long as the process.
Resolver &TheResolver() {
  static Resolver *resolver = new Resolver;
  return *resolver;
}

}  // namespace

long TransactionTimeoutMs() {
  static std::mutex mutex;
  static std::string last_text;
  static bool parsed = false;
  static long timeout_ms = kDefaultTimeoutMs;
  std::lock_guard<std::mutex> lock(mutex);
  const char *value = std::getenv("KIVRO_NET_TIMEOUT");
  const std::string text = value != nullptr ? value : "";
  if (parsed && text == last_text) return timeout_ms;
  parsed = true;
  last_text = text;
  double seconds = 0;
  if (value == nullptr) {
    timeout_ms = kDefaultTimeoutMs;
  } else if (ParseSeconds(value, &seconds)) {
    timeout_ms = static_cast<long>(std::ceil(seconds * 1000.0));
  } else {
    Diagnose("KIVRO_NET_TIMEOUT \"%s\" is not a positive number of seconds; using 30", value);
    timeout_ms = kDefaultTimeoutMs;
  }
  return timeout_ms;
}

hostent *gethostbyname(const char *name) {
  CheckNotBlockingUnderLock("gethostbyname");
  ThreadNet &t = this_thread_net;
  t.deadline = DeadlineFromNow();
  t.deadline_running = true;
  auto give_up = [&t](int error) -> hostent * {
    t.error = error;
    t.deadline_running = false;
    return nullptr;
  };
  if (Closing()) {
    errno = EINTR;
    return give_up(SOCEINTR);
  }

  // A burst of transactions resolves once; a numeric name or one of the hosts
  // file needs no thread; only a name that may wait on a name server is
  // handed to the resolver thread, so that the deadline can cut it short.
  int count = internal::FindResolution(name, t.addresses, kMaxAddresses);
  if (count == 0) {
    count = internal::ResolveLocally(name, t.addresses, kMaxAddresses);
    if (count == 0) {
      hand_offs.fetch_add(1, std::memory_order_relaxed);
      auto resolution = std::make_shared<Resolution>();
      if (resolution->done_fd < 0) return give_up(PlatformError(errno));
      resolution->name = name;
      if (!TheResolver().Start(resolution)) return give_up(SOCENOBUFS);
      const Wait wait = WaitUntil(resolution->done_fd, POLLIN, t.deadline);
      if (wait != Wait::kReady) {
        const int error = wait == Wait::kDeadline  ? SOCETIMEDOUT
                          : wait == Wait::kClosing ? SOCEINTR
                                                   : PlatformError(errno);
        // The thread that runs it, if one has taken it, finishes on its own
        // and frees the shared record.
        TheResolver().Abandon(resolution);
        if (wait == Wait::kClosing) errno = EINTR;
        return give_up(error);
      }
      std::lock_guard<std::mutex> lock(resolution->mutex);
      count = resolution->count;
      std::memcpy(t.addresses, resolution->addresses, sizeof t.addresses);
      // The runner is done with it; the record itself may outlive this call
      // for a moment in the runner's hands.
      ::close(resolution->done_fd);
      resolution->done_fd = -1;
    }
    internal::KeepResolution(name, t.addresses, count);
  }
  if (count == 0) {
    t.error = SOCEHOSTUNREACH;
    t.deadline_running = false;
    return nullptr;
  }
  for (int i = 0; i < count; ++i) t.address_list[i] = reinterpret_cast<char *>(&t.addresses[i]);
  t.address_list[count] = nullptr;
  std::snprintf(t.name, sizeof t.name, "%s", name);
  t.aliases[0] = nullptr;
  t.entry.h_name = t.name;
  t.entry.h_aliases = t.aliases;
  t.entry.h_addrtype = AF_INET;
  t.entry.h_length = 4;
  t.entry.h_addr_list = t.address_list;
  return &t.entry;
}

long ResolverHandOffs() { return hand_offs.load(std::memory_order_relaxed); }

int socket(int domain, int type, int protocol) {
  const int s = ::socket(domain, type | SOCK_CLOEXEC, protocol);
  if (s < 0) return FailWithErrno();
  return s;
}

int connect(int s, const sockaddr *address, int length) {
  CheckNotBlockingUnderLock("connect");
  if (Closing()) return FailClosing();
  const Clock::time_point deadline = CallDeadline();
  const int flags = ::fcntl(s, F_GETFL);
  if (flags < 0) return FailWithErrno();
  if (::fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) return FailWithErrno();
  int result = 0;
  int error = 0;
  // The C library's number of the failure, left in errno for whoever words it.
  int system_error = 0;
  if (::connect(s, address, static_cast<socklen_t>(length)) != 0) {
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
  if (error != 0) {
    errno = system_error;
    result = Fail(error);
  }
  return result;
}

int SocketEnv::Send(int s, const char *data, int length, int flags) {
  const Clock::time_point deadline = CallDeadline();
  for (;;) {
    const Wait wait = WaitUntil(s, POLLOUT, deadline);
    if (wait == Wait::kDeadline) return Fail(SOCEWOULDBLOCK);
    if (wait == Wait::kClosing) return FailClosing();
    if (wait == Wait::kFailed) return FailWithErrno();
    const ssize_t n = ::send(s, data, static_cast<std::size_t>(length), flags | MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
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
    const ssize_t n = ::recv(s, buffer, static_cast<std::size_t>(length), flags | MSG_DONTWAIT);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return FailWithErrno();
  }
}

SocketEnv &DefaultSocketEnv() {
  static SocketEnv env;
  return env;
}

void SetSocketEnv(SocketEnv *env) { socket_env.store(env); }

static SocketEnv &CurrentSocketEnv() {
  SocketEnv *env = socket_env.load();
  return env != nullptr ? *env : DefaultSocketEnv();
}

int send(int s, const char *data, int length, int flags) {
  CheckNotBlockingUnderLock("send");
  return CurrentSocketEnv().Send(s, data, length, flags);
}

int recv(int s, char *buffer, int length, int flags) {
  CheckNotBlockingUnderLock("recv");
  return CurrentSocketEnv().Recv(s, buffer, length, flags);
}

int soclose(int s) {
  this_thread_net.deadline_running = false;
  if (::close(s) != 0) return FailWithErrno();
  return 0;
}

int sock_errno() { return this_thread_net.error; }

void SetSockErrno(int error) { this_thread_net.error = error; }

std::uint16_t bswap(std::uint16_t value) { return htons(value); }

int os2_ioctl(int s, unsigned long command, char *record, int length) {
  if (record == nullptr || length < static_cast<int>(sizeof(net::ifreq))) return Fail(SOCEINVAL);
  net::ifreq ours;
  std::memcpy(&ours, record, sizeof ours);
  if (::strnlen(ours.name, sizeof ours.name) >= sizeof ours.name) return Fail(SOCEINVAL);
  ::ifreq theirs{};
  std::memcpy(theirs.ifr_name, ours.name, sizeof ours.name);
  if (command == SIOCGIFFLAGS) {
    if (::ioctl(s, kLinuxGetFlags, &theirs) != 0) return FailWithErrno();
    std::memset(ours.raw, 0, sizeof ours.raw);
    ours.flags = static_cast<std::uint16_t>(theirs.ifr_flags);
  } else if (command == SIOCGIFADDR) {
    theirs.ifr_addr.sa_family = AF_INET;
    if (::ioctl(s, kLinuxGetAddress, &theirs) != 0) return FailWithErrno();
    std::memcpy(ours.raw, &theirs.ifr_addr, sizeof ours.raw);
  } else {
    return Fail(SOCEINVAL);
  }
  std::memcpy(record, &ours, sizeof ours);
  return 0;
}

const char *inet_ntoa(in_addr address) {
  char *text = this_thread_net.text;
  if (::inet_ntop(AF_INET, &address, text, sizeof this_thread_net.text) == nullptr) text[0] = '\0';
  return text;
}

void SetBlockingCheck(bool (*held)()) { blocking_check.store(held); }

void SetThreadWaitHook(WaitHook hook) { this_thread_wait_hook = hook; }

}  // namespace net
