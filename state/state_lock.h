// SPDX-License-Identifier: GPL-2.0-or-later
// StateLock: the lock that guards the ClientState fields both threads use.
//
// Held only for a copy or a test, never across a network operation, a window
// message, a profile write or a sleep. Where TransactionLock is held too, it is
// taken first. StateLockHeld tells whether the calling thread holds the lock,
// so the network layer can refuse to block while it does.
#pragma once

void TakeStateLock();
void ReleaseStateLock();

/// True while the calling thread holds StateLock.
bool StateLockHeld();

/// Holds StateLock for the life of the object.
class StateLockGuard {
 public:
  StateLockGuard() { TakeStateLock(); }
  ~StateLockGuard() { ReleaseStateLock(); }
  StateLockGuard(const StateLockGuard &) = delete;
  StateLockGuard &operator=(const StateLockGuard &) = delete;
};
