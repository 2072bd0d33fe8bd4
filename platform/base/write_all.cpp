// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/write_all.h"

#include <unistd.h>

#include <cerrno>

// Writes a buffer in a loop, moving past the bytes each write accepted.
bool WriteAll(int fd, const void *data, std::size_t length) {
  const auto *bytes = static_cast<const unsigned char *>(data);
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      // A zero result sets no errno, so the caller is given one.
      errno = EIO;
      return false;
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}
