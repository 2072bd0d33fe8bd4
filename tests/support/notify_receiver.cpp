// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/notify_receiver.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

NotifyReceiver::NotifyReceiver(const std::string &name) : name_(name) {
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Leaves bound_ false with the socket still open for the destructor to close. A name as long as
  // sun_path is refused too, which keeps room for a path's ending NUL.
  if (name.empty() || name.size() >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, name.data(), name.size());
  if (name[0] == '@') address.sun_path[0] = '\0';
  // In an abstract name every byte within the length counts, so the length covers just the name:
  // passing the whole structure would bind a different, zero-padded one.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
  bound_ = bind(fd_, reinterpret_cast<sockaddr *>(&address), length) == 0;
}

NotifyReceiver::~NotifyReceiver() {
  close(fd_);
  // Only a path leaves a file behind, and it is removed only if this object bound it.
  if (bound_ && name_[0] == '/') unlink(name_.c_str());
}

std::string NotifyReceiver::Next(std::chrono::milliseconds guard, std::chrono::steady_clock::time_point *at) {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(guard.count())) != 1) return "";
  char buffer[4096];
  const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
  if (at != nullptr) *at = std::chrono::steady_clock::now();
  // A datagram beyond 4096 bytes is cut, and an empty one looks like a timeout.
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
}
