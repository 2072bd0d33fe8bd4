// SPDX-License-Identifier: GPL-2.0-or-later
// The program's close, as the network sees it.
//
// Once BeginClosing has been called, every network wait of the process ends
// at once and every later call fails at once, on every thread: a blocked
// resolution, connect, send or recv returns as if interrupted (SOCEINTR, with
// errno EINTR), so a close never waits for a service that does not answer.
// There is no way back: the process is ending.
//
// Thread rules: every call is thread-safe and never blocks.
#pragma once

namespace net {

/// Cuts every network transaction short, now and for the rest of the process.
void BeginClosing();

/// True once BeginClosing has been called.
bool Closing();

/// A descriptor that becomes readable when the close begins and stays so, for
/// the waits of the network layer to poll beside their own; -1 when none could
/// be made (the waits then see the close only as they start).
int ClosingDescriptor();

}  // namespace net
