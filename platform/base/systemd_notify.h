// SPDX-License-Identifier: GPL-2.0-or-later
// Messages to the service manager through the notification socket.
//
// When systemd runs the program as a Type=notify service it names a datagram
// socket in NOTIFY_SOCKET (a path, or "@name" for an abstract socket); each
// message is one datagram of "KEY=value" lines (READY=1, STATUS=...,
// WATCHDOG=1, STOPPING=1). Without the variable nothing is opened or sent.
// Thread rules: any thread; sends are serialised.
#pragma once

#include "platform/base/platform_types.h"

/// True when NOTIFY_SOCKET names a socket the messages can go to.
bool ServiceManagerListens();

/// Sends text as one datagram, without waiting for room in the manager's
/// queue; false when there is no socket or the send failed (the caller has
/// nothing to do about it: the messages are advice).
bool NotifyServiceManager(const char *text);

/// Half the watchdog time-out asked for in WATCHDOG_USEC, in milliseconds:
/// how often the watchdog wants to hear from a live program. 0 when there is
/// no watchdog for this process (no variable, no socket, or a WATCHDOG_PID
/// naming another process), and 0 with a message on standard error when the
/// value is not a whole number of microseconds of at least 1 s.
ULONG WatchdogPingPeriodMs();

/// Forgets the socket and the environment read (tests only).
void ResetServiceManagerForTesting();
