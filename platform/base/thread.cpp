// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/thread.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>

#include "platform/base/base_env.h"

namespace {

// Starts threads through the base environment and hands each its arguments in a heap record.
// StartThread checks the request and passes it to the environment in force; BaseEnv::StartThread
// makes the pthread, and RunThread takes the record over on the new thread. DosCreateThread wraps
// its own procedure and parameter in a second record and uses the same path, always detached. A
// record belongs to the starter until the start succeeds, then to the new thread.
std::atomic<TID> next_tid_{1};

// What the new thread needs, handed over on the heap: the request's texts and
// pointers outlive the call that started it only by this copy.
struct ThreadStartRecord {
  void (*proc)(void *);
  void *arg;
  char name[kThreadNameMax + 1];
};

void *RunThread(void *arg) {
  // Copied to this thread's stack so that the heap record is freed before proc runs, however long
  // proc takes.
  ThreadStartRecord start = *static_cast<ThreadStartRecord *>(arg);
  delete static_cast<ThreadStartRecord *>(arg);
  if (start.name[0] != '\0') pthread_setname_np(pthread_self(), start.name);
  start.proc(start.arg);
  return nullptr;
}

// DosCreateThread's procedure and parameter, carried through StartThread.
struct DosThread {
  void (*proc)(ULONG);
  ULONG param;
};

void RunDosThread(void *arg) {
  const DosThread dos = *static_cast<DosThread *>(arg);
  delete static_cast<DosThread *>(arg);
  dos.proc(dos.param);
}

}  // namespace

ULONG EffectiveThreadStackSize(ULONG requested) {
  // A request of 25000 becomes 262144, or PTHREAD_STACK_MIN where that is larger.
  const unsigned long floor = std::max<unsigned long>(kMinThreadStack, PTHREAD_STACK_MIN);
  return static_cast<ULONG>(std::max<unsigned long>(requested, floor));
}

APIRET BaseEnv::StartThread(const ThreadRequest &request, JoinableThread *joinable) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return ERROR_NOT_ENOUGH_MEMORY;
  APIRET rc = NO_ERROR;
  const int detach = request.joinable ? PTHREAD_CREATE_JOINABLE : PTHREAD_CREATE_DETACHED;
  if (pthread_attr_setstacksize(&attr, EffectiveThreadStackSize(request.stack_size)) != 0 ||
      pthread_attr_setdetachstate(&attr, detach) != 0) {
    rc = ERROR_INVALID_PARAMETER;
  }
  // The empty braces zero all 16 bytes of name; at most 15 are written below, so the terminator
  // stays.
  auto *start = rc == NO_ERROR ? new (std::nothrow) ThreadStartRecord{request.proc, request.arg, {}} : nullptr;
  if (rc == NO_ERROR && start == nullptr) rc = ERROR_NOT_ENOUGH_MEMORY;
  if (rc == NO_ERROR) {
    // The kernel keeps 15 bytes of a name; a longer one is cut, not refused.
    std::strncpy(start->name, request.name, kThreadNameMax);
    pthread_t thread;
    if (pthread_create(&thread, &attr, RunThread, start) != 0) {
      // RunThread never ran, so the record is still ours to free.
      delete start;
      rc = ERROR_MAX_THRD_REACHED;
    } else if (joinable != nullptr) {
      joinable->thread = thread;
      joinable->running = true;
    }
  }
  pthread_attr_destroy(&attr);
  return rc;
}

APIRET StartThread(const ThreadRequest &request, JoinableThread *joinable) {
  // The flag and the pointer must agree: a joinable thread whose handle is not stored could not be
  // joined later.
  if (request.proc == nullptr || request.name == nullptr || request.joinable != (joinable != nullptr))
    return ERROR_INVALID_PARAMETER;
  return CurrentBaseEnv().StartThread(request, joinable);
}

void JoinThread(JoinableThread *joinable) {
  if (joinable == nullptr || !joinable->running) return;
  pthread_join(joinable->thread, nullptr);
  // A second call then returns early; joining the same pthread twice is undefined.
  joinable->running = false;
}

APIRET DosCreateThread(TID *ptid, void (*proc)(ULONG), ULONG param, ULONG /*flags*/, ULONG stack_size) {
  if (ptid == nullptr || proc == nullptr) return ERROR_INVALID_PARAMETER;
  auto *dos = new (std::nothrow) DosThread{proc, param};
  if (dos == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  // The program starts its background worker this way: the name says so.
  ThreadRequest request;
  request.name = "worker";
  request.proc = RunDosThread;
  request.arg = dos;
  request.stack_size = stack_size;
  const APIRET rc = StartThread(request);
  if (rc != NO_ERROR) {
    // On success RunDosThread deletes the record instead.
    delete dos;
    return rc;
  }
  TID tid = next_tid_.fetch_add(1);
  // After 4294967295 the counter wraps to 0, which is skipped; the next id is 1.
  if (tid == 0) tid = next_tid_.fetch_add(1);
  *ptid = tid;
  return NO_ERROR;
}
