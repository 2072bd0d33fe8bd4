// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/net/unique_socket.h"

#include <cerrno>

#include "platform/net/net.h"

namespace net {

// Reads both error numbers before soclose can overwrite them and restores them afterwards, errno
// last.
void SocloseKeepingErrno(int s) {
  const int error = errno;
  const int socket_error = sock_errno();
  soclose(s);
  SetSockErrno(socket_error);
  errno = error;
}

}  // namespace net
