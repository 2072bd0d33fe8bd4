// The TCP connection to the update service and the transfer of one request
// and its answer over it.
//
// A transaction runs under TransactionLock: ServiceConnect(port), write the
// request into RequestBuffer, ServiceTransact(), soclose(ServiceSocket)
// whatever it gave, then read the answer from RequestBuffer. Every failure is
// a negative UpdateResult that the caller returns unchanged.
#pragma once

#include <cstdint>

#include "state/update_result.h"

/// Resolves ServiceHost anew (first IPv4 address only) and connects a stream
/// socket to it on the low 16 bits of port. 1 (ResultConnected) with
/// ServiceSocket holding the socket; else -2, -3, -4 or -5 with no socket open.
/// REQUIRES: TransactionLock held (checked), StateLock not held.
UpdateResult ServiceConnect(int port);

/// Sends the zero-terminated request in RequestBuffer (without its zero) over
/// ServiceSocket, then receives the answer over it from the first byte on, at
/// most 8190 bytes, and stores a zero byte behind it. Returns the count
/// received plus one, or -6, -7, -8 or -9. Never closes the socket.
/// REQUIRES: TransactionLock held (checked); ServiceConnect gave 1.
UpdateResult ServiceTransact();

/// Sends length bytes from data, calling send again behind each part taken.
/// Returns length, or -8 (send gave 0 or less with the would-block error) or
/// -9 (any other error).
/// REQUIRES: length <= INT32_MAX.
std::int32_t SendAll(int socket, const char *data, std::uint32_t length);

/// Receives into buffer until the peer closes or capacity bytes arrived.
/// Returns the count received (0 to capacity), or -6 (the would-block error)
/// or -7 (any other error); bytes received before a failure are not used.
/// REQUIRES: capacity <= INT32_MAX.
std::int32_t ReceiveAll(int socket, char *buffer, std::uint32_t capacity);
