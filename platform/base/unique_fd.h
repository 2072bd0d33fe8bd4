// SPDX-License-Identifier: GPL-2.0-or-later
// One owner for a file descriptor, so that every exit of a procedure closes it.
//
// The owner closes its descriptor when it goes out of scope or is given
// another one, and keeps errno as it was: a procedure that fails with errno
// set can return while the owner closes behind it. Release hands the
// descriptor on (to a record that keeps it, or to a close whose result
// counts) without closing it.
//
// Thread rules: one owner belongs to one thread at a time.
#pragma once

/// Owns one descriptor (-1: none), closed with Close, which keeps errno.
/// Move-only. UniqueFd closes with close(2); the socket interface has its
/// own (platform/net/unique_socket.h).
template <void (*Close)(int)>
class DescriptorOwner {
 public:
  DescriptorOwner() = default;
  explicit DescriptorOwner(int fd) : fd_(fd) {}
  DescriptorOwner(DescriptorOwner &&other) noexcept : fd_(other.Release()) {}
  DescriptorOwner &operator=(DescriptorOwner &&other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  DescriptorOwner(const DescriptorOwner &) = delete;
  DescriptorOwner &operator=(const DescriptorOwner &) = delete;
  ~DescriptorOwner() { Reset(); }

  /// The descriptor, or -1.
  int get() const { return fd_; }

  /// True when a descriptor is held.
  bool valid() const { return fd_ >= 0; }

  /// Closes the descriptor held, if any, and holds fd instead; errno is kept.
  void Reset(int fd = -1) {
    if (fd_ >= 0 && fd_ != fd) Close(fd_);
    fd_ = fd;
  }

  /// Gives the descriptor up without closing it; the owner then holds none.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

/// close(2) of fd, with errno kept as it was.
void CloseKeepingErrno(int fd);

/// Owns one file descriptor (-1: none). Move-only.
using UniqueFd = DescriptorOwner<CloseKeepingErrno>;
