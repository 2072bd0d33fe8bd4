// SPDX-License-Identifier: GPL-2.0-or-later
// Name resolution: gethostbyname, with its deadline, the check's kept
// resolution and the resolver threads that a lookup which may wait on a name
// server goes to.
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/thread.h"
#include "platform/base/unique_fd.h"
#include "platform/net/closing.h"
#include "platform/net/local_names.h"
#include "platform/net/net.h"
#include "platform/net/resolution_cache.h"
#include "platform/net/thread_state.h"

namespace net {
namespace {

using internal::CheckNotBlockingUnderLock;
using internal::DeadlineFromNow;
using internal::FindResolution;
using internal::KeepResolution;
using internal::kMaxAddresses;
using internal::PlatformError;
using internal::ResolveLocally;
using internal::ThisThreadNet;
using internal::ThreadNet;
using internal::Wait;
using internal::WaitUntil;

std::atomic<long> hand_offs{0};

// One name resolution, shared by the thread that waits for it and the thread
// that runs it, so that a waiter that gives up at its deadline can leave. The
// runner makes done_fd readable once the result is in; a waiter that takes
// the result closes it at once, one that gave up leaves it to the last owner.
struct Resolution {
  std::mutex mutex;
  UniqueFd done_fd{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};  // written and closed under mutex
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
  [[maybe_unused]] const ssize_t n = ::write(resolution->done_fd.get(), &one, sizeof one);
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
  // The name service's modules run on these threads: they get the stack the
  // C library gives a thread by default.
  static constexpr ULONG kStackSize = 8u << 20;

  // REQUIRES: mutex_ held.
  void Launch() {
    ThreadRequest request;
    request.name = "resolver";
    request.proc = [](void *self) { static_cast<Resolver *>(self)->Loop(); };
    request.arg = this;
    request.stack_size = kStackSize;
    if (StartThread(request) == NO_ERROR) ++threads_;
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

hostent *gethostbyname(const char *name) {
  CheckNotBlockingUnderLock("gethostbyname");
  ThreadNet &t = ThisThreadNet();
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

  // A check's transactions resolve once; a numeric name or one of the hosts
  // file needs no thread; only a name that may wait on a name server is
  // handed to the resolver thread, so that the deadline can cut it short.
  int count = FindResolution(name, t.addresses, kMaxAddresses);
  if (count == 0) {
    count = ResolveLocally(name, t.addresses, kMaxAddresses);
    if (count == 0) {
      hand_offs.fetch_add(1, std::memory_order_relaxed);
      auto resolution = std::make_shared<Resolution>();
      if (!resolution->done_fd.valid()) return give_up(PlatformError(errno));
      resolution->name = name;
      if (!TheResolver().Start(resolution)) return give_up(SOCENOBUFS);
      const Wait wait = WaitUntil(resolution->done_fd.get(), POLLIN, t.deadline);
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
      resolution->done_fd.Reset();
    }
    KeepResolution(name, t.addresses, count);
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

}  // namespace net
