// SPDX-License-Identifier: GPL-2.0-or-later
// The TCP connection to the update service and the transfer of one request
// and its answer over it.
//
// A transaction runs under TransactionLock: ServiceConnect(port), write the
// request into RequestBuffer, ServiceTransact(), soclose(ServiceSocket)
// whatever it gave, then read the answer from RequestBuffer. Every failure is
// an own failure (state/update_result.h) that the caller returns unchanged.
#pragma once

#include <cstdint>

#include "state/update_result.h"

/// Resolves ServiceHost anew (first IPv4 address only) and connects a stream
/// socket to it on the low 16 bits of port. ResultConnected with
/// ServiceSocket holding the socket; else ResultResolveFailed, ResultNoSocket,
/// ResultConnectTimedOut or ResultConnectFailed with no socket open, errno
/// then as the failing socket or connect call left it.
/// REQUIRES: TransactionLock held (checked), StateLock not held.
UpdateResult ServiceConnect(int port);

/// Sends the zero-terminated request in RequestBuffer (without its zero) over
/// ServiceSocket, then receives the answer over it from the first byte on, at
/// most 8190 bytes, and stores a zero byte behind it. Returns the count
/// received plus one, or the own failure of SendAll or ReceiveAll. Never
/// closes the socket.
/// REQUIRES: TransactionLock held (checked); ServiceConnect gave 1.
UpdateResult ServiceTransact();

/// Sends length bytes from data, calling send again behind each part taken.
/// Returns length, or ResultWriteTimedOut (send gave 0 or less with the
/// would-block error) or ResultWriteFailed (any other error).
/// REQUIRES: length <= INT32_MAX.
UpdateResult SendAll(int socket, const char *data, std::uint32_t length);

/// Receives into buffer until the peer closes or capacity bytes arrived.
/// Returns the count received (0 to capacity), or ResultReadTimedOut (the
/// would-block error) or ResultReadFailed (any other error); bytes received
/// before a failure are not used.
/// REQUIRES: capacity <= INT32_MAX.
UpdateResult ReceiveAll(int socket, char *buffer, std::uint32_t capacity);
