// SPDX-License-Identifier: GPL-2.0-or-later
// One owner for a socket of the socket interface, so that every exit of a
// procedure closes it with soclose, which also ends the thread's running
// deadline (a plain close, as UniqueFd gives, would leave it running).
//
// The owner keeps errno and sock_errno as they were across its close: a
// procedure that fails with the failing call's error numbers can return
// while the owner closes behind it. Release hands the socket on (to a record
// that keeps it) without closing it.
//
// Thread rules: one owner belongs to one thread at a time; it closes on the
// thread whose deadline the socket's calls ran under.
#pragma once

#include "platform/base/unique_fd.h"

namespace net {

/// soclose of s, with errno and sock_errno kept as they were.
void SocloseKeepingErrno(int s);

/// Owns one socket (-1: none), closed with soclose. Move-only.
using UniqueSocket = DescriptorOwner<SocloseKeepingErrno>;

}  // namespace net
