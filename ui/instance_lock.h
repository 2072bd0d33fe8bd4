// SPDX-License-Identifier: GPL-2.0-or-later
// One instance per profile: a lock file beside the profile (its path with
// ".lock" added), held with flock for the life of the process.
// Thread rules: the first thread, at start-up.
#pragma once

enum class InstanceLock {
  kTaken,      // this process is the profile's one instance
  kHeld,       // another instance holds the lock
  kUntrusted,  // no lock could be had that is to be trusted
};

/// Takes the profile's instance lock for the life of the process, before the
/// profile is read. The lock is a regular file reached without following a
/// link; anything else planted at its path, a lock that cannot be created, a
/// path too long or no profile location at all gives kUntrusted. Every result
/// but kTaken has been told on standard error.
InstanceLock TakeInstanceLock();
