/*
 * Swaps the held descriptor; given the same one, it closes nothing.
 */
#include "platform/base/unique_fd.h"

#include <unistd.h>

#include <cerrno>

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) {
    const int error = errno;
    ::close(fd_);
    errno = error;
  }
  fd_ = fd;
}
