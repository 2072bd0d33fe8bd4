/*
 * Starts detached threads: DosCreateThread hands the start to the current base environment, and
 * StartThread passes proc and param to RunThread in a heap record. The id is drawn from a counter
 * afterwards, so proc may run before *ptid is written.
 */
#include "platform/base/thread.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <new>

#include "platform/base/base_env.h"

namespace {

std::atomic<TID> next_tid_{1};

struct ThreadStart {
  void (*proc)(ULONG);
  ULONG param;
};

void *RunThread(void *arg) {
  // Copied and freed before proc runs, so a long-lived thread holds no record.
  ThreadStart start = *static_cast<ThreadStart *>(arg);
  delete static_cast<ThreadStart *>(arg);
  start.proc(start.param);
  return nullptr;
}

}  // namespace

ULONG EffectiveThreadStackSize(ULONG requested) {
  const unsigned long floor = std::max<unsigned long>(kMinThreadStack, PTHREAD_STACK_MIN);
  // A request of 25000 gives 262144 unless PTHREAD_STACK_MIN is larger.
  return static_cast<ULONG>(std::max<unsigned long>(requested, floor));
}

APIRET BaseEnv::StartThread(void (*proc)(ULONG), ULONG param, ULONG stack_size) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return ERROR_NOT_ENOUGH_MEMORY;
  APIRET rc = NO_ERROR;
  if (pthread_attr_setstacksize(&attr, EffectiveThreadStackSize(stack_size)) != 0 ||
      pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) != 0) {
    rc = ERROR_INVALID_PARAMETER;
  }
  auto *start = rc == NO_ERROR ? new (std::nothrow) ThreadStart{proc, param} : nullptr;
  if (rc == NO_ERROR && start == nullptr) rc = ERROR_NOT_ENOUGH_MEMORY;
  if (rc == NO_ERROR) {
    pthread_t thread;
    if (pthread_create(&thread, &attr, RunThread, start) != 0) {
      // No thread took the record over, so it is still owned here.
      delete start;
      rc = ERROR_MAX_THRD_REACHED;
    }
  }
  pthread_attr_destroy(&attr);
  return rc;
}

APIRET DosCreateThread(TID *ptid, void (*proc)(ULONG), ULONG param, ULONG /*flags*/, ULONG stack_size) {
  if (ptid == nullptr || proc == nullptr) return ERROR_INVALID_PARAMETER;
  const APIRET rc = CurrentBaseEnv().StartThread(proc, param, stack_size);
  if (rc != NO_ERROR) return rc;
  TID tid = next_tid_.fetch_add(1);
  // After 0xFFFFFFFF the counter wraps to 0, which is skipped.
  if (tid == 0) tid = next_tid_.fetch_add(1);
  *ptid = tid;
  return NO_ERROR;
}
