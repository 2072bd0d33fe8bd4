// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/net/closing.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace net {
namespace {

std::atomic<bool> closing_{false};

// Made as the program starts, before any thread, and never closed: the waits
// of every thread poll it until the process ends. Never read either, so once
// written it stays readable.
const int closing_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

int TheDescriptor() { return closing_fd_; }

}  // namespace

void BeginClosing() {
  const int fd = TheDescriptor();
  closing_.store(true);
  if (fd >= 0) {
    const std::uint64_t one = 1;
    // A full counter is already readable; nothing else can go wrong here.
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
  }
}

bool Closing() { return closing_.load(); }

int ClosingDescriptor() { return TheDescriptor(); }

}  // namespace net
