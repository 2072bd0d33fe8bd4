// SPDX-License-Identifier: GPL-2.0-or-later
// The IPv4 address of one local network interface, as dotted-decimal text.
//
// Asks the local stack only (a datagram socket of its own as the handle of two
// interface queries); takes no TransactionLock, so the UI thread and the
// worker may call it at the same time.
#pragma once

#include "state/update_result.h"

/// Sets out[16] to NoAddress, then reads the flags and the address of the
/// interface named device into it. Returns ResultOk (out holds the address),
/// ResultNoSocket, ResultNoInterfaceStatus (no such interface, or a name
/// longer than 15 characters), ResultInterfaceDown (even with an address) or
/// ResultNoInterfaceAddress (up, but no address). On a failure errno is the
/// error number of the call that failed, 0 where none did (a name too long,
/// an interface that is down). out and device may be ClientState fields: they are read and written under
/// StateLock, held only for the copy.
/// REQUIRES: out holds 16 bytes; device is zero-terminated; StateLock not held.
UpdateResult QueryLocalAddress(char *out, const char *device);
