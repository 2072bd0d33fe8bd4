// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/thread.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <pthread.h>
#include <sys/socket.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>

#include "platform/base/base_env.h"
#include "tests/support/scoped_base_env.h"

namespace {

// What a thread procedure saw, handed back to the test under a lock.
struct Report {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  ULONG param = 0;
  int resolve_result = -1;
  size_t stack_size = 0;

  bool WaitFinished() {
    std::unique_lock<std::mutex> hold(mutex);
    // The predicate covers a worker that finished before the wait began, as well as spurious
    // wake-ups. False means ten seconds went by without a report.
    return done.wait_for(hold, std::chrono::seconds(10), [&] { return finished; });
  }
};
// Global because a thread procedure receives nothing but a ULONG.
Report report_;

void ResolveLocalhost(ULONG param) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  // Name resolution runs deep in the C library and needs far more stack than simple code does; it
  // runs before the lock is taken, so the test is not held up by it.
  const int rc = getaddrinfo("localhost", "80", &hints, &found);
  if (found != nullptr) freeaddrinfo(found);
  pthread_attr_t attr;
  size_t stack = 0;
  // Asks for the attributes of the running thread, so the size is the one it really has, not the
  // one requested.
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  }
  std::lock_guard<std::mutex> hold(report_.mutex);
  report_.param = param;
  report_.resolve_result = rc;
  report_.stack_size = stack;
  report_.finished = true;
  report_.done.notify_all();
}

// Call it only while no worker is running: one still at work could set the flag again afterwards.
void Reset() {
  std::lock_guard<std::mutex> hold(report_.mutex);
  report_.finished = false;
  report_.param = 0;
  report_.resolve_result = -1;
  report_.stack_size = 0;
}

TEST(Thread, worker_stack_of_25000_bytes_survives_name_resolution) {
  Reset();
  TID tid = 0;
  ASSERT_EQ(DosCreateThread(&tid, ResolveLocalhost, 7, 0, 25000), NO_ERROR);
  EXPECT_NE(tid, 0u);
  ASSERT_TRUE(report_.WaitFinished());
  std::lock_guard<std::mutex> hold(report_.mutex);
  EXPECT_EQ(report_.param, 7u);
  EXPECT_EQ(report_.resolve_result, 0);
  // 25000 bytes were asked for, but the thread must have at least the floor.
  EXPECT_GE(report_.stack_size, static_cast<size_t>(kMinThreadStack));
}

TEST(Thread, stack_requests_are_raised_to_the_floor_and_larger_ones_kept) {
  // The larger of the program's own minimum and the system's. A request equal to the floor stays
  // as it is, and one of 4 << 20, which is 4194304 bytes, is kept.
  const ULONG floor = std::max<ULONG>(kMinThreadStack, PTHREAD_STACK_MIN);
  const struct {
    ULONG requested;
    ULONG expected;
  } cases[] = {{0, floor}, {25000, floor}, {floor, floor}, {4u << 20, 4u << 20}};
  for (const auto &c : cases) EXPECT_EQ(EffectiveThreadStackSize(c.requested), c.expected) << c.requested;
}

// An environment whose next thread start fails; the ones after it work.
class FailNextThreadStart : public BaseEnvWrapper {
 public:
  FailNextThreadStart() : BaseEnvWrapper(CurrentBaseEnv()) {}
  APIRET StartThread(const ThreadRequest &request, JoinableThread *joinable) override {
    if (!failed_) {
      failed_ = true;
      return ERROR_MAX_THRD_REACHED;
    }
    return BaseEnvWrapper::StartThread(request, joinable);
  }

 private:
  bool failed_ = false;
};

TEST(Thread, a_start_the_environment_refuses_gives_no_thread_and_no_id) {
  Reset();
  TID first = 0;
  {
    FailNextThreadStart env;
    const ScopedBaseEnv installed(&env);
    TID tid = 0;
    EXPECT_EQ(DosCreateThread(&tid, ResolveLocalhost, 1, 0, 25000), ERROR_MAX_THRD_REACHED);
    EXPECT_EQ(tid, 0u);
    {
      std::lock_guard<std::mutex> hold(report_.mutex);
      EXPECT_FALSE(report_.finished);
    }
    ASSERT_EQ(DosCreateThread(&first, ResolveLocalhost, 2, 0, 25000), NO_ERROR);
    ASSERT_TRUE(report_.WaitFinished());
  }
  Reset();
  TID second = 0;
  ASSERT_EQ(DosCreateThread(&second, ResolveLocalhost, 3, 0, 25000), NO_ERROR);
  ASSERT_TRUE(report_.WaitFinished());
  EXPECT_NE(first, second);
}

TEST(Thread, missing_procedure_or_id_is_refused) {
  TID tid = 0;
  // Only the refusal is checked, not which error code it gives.
  EXPECT_NE(DosCreateThread(&tid, nullptr, 0, 0, 25000), NO_ERROR);
  EXPECT_NE(DosCreateThread(nullptr, ResolveLocalhost, 0, 0, 25000), NO_ERROR);
}

// What a named thread saw of itself.
struct Seen {
  char name[32] = "";
  size_t stack_size = 0;
  pthread_t self{};
};

void LookAtSelf(void *arg) {
  auto *seen = static_cast<Seen *>(arg);
  pthread_getname_np(pthread_self(), seen->name, sizeof seen->name);
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &seen->stack_size);
    pthread_attr_destroy(&attr);
  }
  seen->self = pthread_self();
}

TEST(Thread, a_joined_thread_carries_its_name_and_its_stack_and_is_waited_for) {
  const struct {
    const char *name;
    const char *shown;
  } cases[] = {{"net-watch", "net-watch"}, {"a-name-longer-than-the-kernel-keeps", "a-name-longer-t"}};
  for (const auto &c : cases) {
    Seen seen;
    ThreadRequest request;
    request.name = c.name;
    request.proc = LookAtSelf;
    request.arg = &seen;
    request.stack_size = 25000;
    request.joinable = true;
    JoinableThread thread;
    ASSERT_EQ(StartThread(request, &thread), NO_ERROR) << c.name;
    EXPECT_TRUE(thread.running);
    JoinThread(&thread);  // the thread's writes are seen after the join
    EXPECT_FALSE(thread.running);
    EXPECT_STREQ(seen.name, c.shown);
    EXPECT_GE(seen.stack_size, static_cast<size_t>(kMinThreadStack));
    EXPECT_TRUE(pthread_equal(seen.self, thread.thread));
    JoinThread(&thread);  // an empty one: nothing to wait for
  }
}

TEST(Thread, a_spec_without_procedure_or_with_a_mismatched_handle_starts_nothing) {
  Seen seen;
  JoinableThread thread;
  ThreadRequest no_proc;
  no_proc.name = "none";
  EXPECT_EQ(StartThread(no_proc), ERROR_INVALID_PARAMETER);
  ThreadRequest joinable_without_handle;
  joinable_without_handle.name = "none";
  joinable_without_handle.proc = LookAtSelf;
  joinable_without_handle.arg = &seen;
  joinable_without_handle.joinable = true;
  EXPECT_EQ(StartThread(joinable_without_handle), ERROR_INVALID_PARAMETER);
  ThreadRequest detached_with_handle = joinable_without_handle;
  detached_with_handle.joinable = false;
  EXPECT_EQ(StartThread(detached_with_handle, &thread), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(thread.running);
}

TEST(Thread, a_start_the_environment_refuses_leaves_the_handle_empty) {
  Seen seen;
  ThreadRequest request;
  request.name = "refused";
  request.proc = LookAtSelf;
  request.arg = &seen;
  request.joinable = true;
  JoinableThread thread;
  {
    FailNextThreadStart env;
    const ScopedBaseEnv installed(&env);
    EXPECT_EQ(StartThread(request, &thread), ERROR_MAX_THRD_REACHED);
  }
  EXPECT_FALSE(thread.running);
  JoinThread(&thread);
  EXPECT_STREQ(seen.name, "");
}

}  // namespace
