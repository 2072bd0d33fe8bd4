// SPDX-License-Identifier: GPL-2.0-or-later
// One window per profile on a display: a second start of the program with
// the same profile brings the running instance's window up instead.
//
// The running instance with a display listens on an abstract local socket
// named after the user and the profile; a second start that finds the
// profile's instance lock taken asks it through that socket to open its
// window. Only a peer of the same user is heard.
// Thread rules: ListenForSecondStarts and AskRunningInstanceToOpen on the
// first thread; the listener runs on a thread of its own and only posts.
#pragma once

#include <string>

#include "platform/pm/pm_types.h"

/// Starts listening for second starts: each one posts SC_OPEN to frame.
/// Says so on standard error when it cannot listen.
void ListenForSecondStarts(HWND frame);

/// Asks the running instance of this profile to open its window; true when
/// it answered that it did.
bool AskRunningInstanceToOpen();

/// The socket's abstract name (as /proc/net/unix lists it, without the "@").
std::string InstanceSocketName();
