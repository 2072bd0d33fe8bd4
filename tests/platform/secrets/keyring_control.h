// SPDX-License-Identifier: GPL-2.0-or-later
// Drives the private gnome-keyring-daemon of the Secret Service tests over
// the session bus: lock and unlock its default collection, as a user's
// screen locker and login would.
#pragma once

#include <string>

/// Locks the default collection. False with the reason in *error.
bool LockDefaultCollection(std::string *error);

/// Unlocks the default collection with the password that with-keyring gave
/// it: a single newline, since the daemon takes its standard input whole
/// (gnome-keyring's own interface; no prompt).
bool UnlockDefaultCollection(std::string *error);

/// True when the default collection is locked; false also when unknown.
bool DefaultCollectionLocked();
