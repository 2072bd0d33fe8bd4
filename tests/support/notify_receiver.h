// SPDX-License-Identifier: GPL-2.0-or-later
// The service manager's side of the notification protocol in tests: a
// datagram socket bound to the name a test puts in NOTIFY_SOCKET.
#pragma once

#include <chrono>
#include <string>

class NotifyReceiver {
 public:
  /// Binds to a path, or to an abstract name when name starts with '@'.
  explicit NotifyReceiver(const std::string &name);
  ~NotifyReceiver();
  NotifyReceiver(const NotifyReceiver &) = delete;
  NotifyReceiver &operator=(const NotifyReceiver &) = delete;

  bool bound() const { return bound_; }
  const std::string &name() const { return name_; }
  /// The next datagram, or "" when none comes within the guard; *at (when
  /// given) is when it came.
  std::string Next(std::chrono::milliseconds guard = std::chrono::seconds(5),
                   std::chrono::steady_clock::time_point *at = nullptr);

 private:
  std::string name_;
  int fd_ = -1;
  bool bound_ = false;
};
