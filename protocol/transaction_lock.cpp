// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/transaction_lock.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/base/diagnose.h"
#include "state/state_lock.h"

namespace {

std::mutex transaction_mutex_;
// Each thread has its own flag, so it is read without a lock and speaks for the calling thread
// alone.
thread_local bool transaction_lock_held_ = false;

}  // namespace

void TakeTransactionLock() {
  // Tested before the mutex is touched, so a wrong order aborts at every such call, not just when
  // two threads happen to block each other.
  if (StateLockHeld()) {
    Diagnose("TransactionLock taken while StateLock is held; TransactionLock comes first");
    std::abort();
  }
  transaction_mutex_.lock();
  transaction_lock_held_ = true;
}

void ReleaseTransactionLock() {
  transaction_lock_held_ = false;
  transaction_mutex_.unlock();
}

bool TransactionLockHeld() { return transaction_lock_held_; }

void RequireTransactionLock(const char *procedure) {
  if (TransactionLockHeld()) return;
  Diagnose("%s called without TransactionLock", procedure);
  std::abort();
}
