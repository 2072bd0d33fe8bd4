// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/unique_fd.h"

#include <unistd.h>

#include <cerrno>

// Closes a descriptor and restores the errno found on entry.
void CloseKeepingErrno(int fd) {
  const int error = errno;
  ::close(fd);
  errno = error;
}
