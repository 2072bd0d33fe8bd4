// SPDX-License-Identifier: GPL-2.0-or-later
// TransactionLock: lets one protocol transaction run at a time.
//
// A transaction (connect, request, answer, close) uses ServiceSocket and
// RequestBuffer of ClientState, so a manual update waits while a background
// one runs, and the reverse. Where StateLock is wanted too, TransactionLock is
// taken first: taking it while the calling thread holds StateLock aborts the
// process with a message, since that order could deadlock.
#pragma once

void TakeTransactionLock();
void ReleaseTransactionLock();

/// True while the calling thread holds TransactionLock.
bool TransactionLockHeld();

/// Aborts the process with a message naming procedure unless the calling
/// thread holds TransactionLock: the check of a procedure that requires it,
/// since one that ran without it would share the socket and the buffer with
/// the other thread's transaction.
void RequireTransactionLock(const char *procedure);

/// Holds TransactionLock for the life of the object.
class TransactionLockGuard {
 public:
  TransactionLockGuard() { TakeTransactionLock(); }
  ~TransactionLockGuard() { ReleaseTransactionLock(); }
  TransactionLockGuard(const TransactionLockGuard &) = delete;
  TransactionLockGuard &operator=(const TransactionLockGuard &) = delete;
};
