// SPDX-License-Identifier: GPL-2.0-or-later
// The network's news for the worker: the net watch notes it, the worker's
// pause between wake-ups ends early for it.
//
// Thread rules: NoteNetworkNews from any thread (the net watch's); the rest
// on the worker's thread.
#pragma once

#include "platform/base/platform_types.h"

/// Starts the kernel's watch of addresses, routes and links, feeding
/// NoteNetworkNews. Without it (no routing socket) the minute's wake-up is all.
void StartNetworkNews();

/// Notes that the network changed: a worker pausing wakes at once.
void NoteNetworkNews();

/// The worker's pause: up to ms milliseconds on the clock in force, shorter
/// when news arrives. True when the pause ended for news (which is then taken).
bool PauseUntilNews(ULONG ms);

/// Takes news that arrived while the worker was busy: true when there was.
bool TakeNetworkNews();
