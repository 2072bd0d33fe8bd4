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

/// Owns one file descriptor (-1: none). Move-only.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd &&other) noexcept : fd_(other.Release()) {}
  UniqueFd &operator=(UniqueFd &&other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd &) = delete;
  UniqueFd &operator=(const UniqueFd &) = delete;
  ~UniqueFd() { Reset(); }

  /// The descriptor, or -1.
  int get() const { return fd_; }

  /// True when a descriptor is held.
  bool valid() const { return fd_ >= 0; }

  /// Closes the descriptor held, if any, and holds fd instead; errno is kept.
  void Reset(int fd = -1);

  /// Gives the descriptor up without closing it; the owner then holds none.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};
