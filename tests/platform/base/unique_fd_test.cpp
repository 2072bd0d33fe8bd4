// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// F_GETFD changes nothing and fails with EBADF on a closed number, which also sets errno.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Both ends of a fresh pipe: two descriptors the test can watch close.
struct Pipe {
  Pipe() { EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0); }
  int ends[2] = {-1, -1};
};

TEST(UniqueFd, closes_its_descriptor_at_the_end_of_its_scope) {
  Pipe p;
  {
    UniqueFd owner(p.ends[0]);
    EXPECT_TRUE(owner.valid());
    EXPECT_EQ(owner.get(), p.ends[0]);
  }
  EXPECT_FALSE(IsOpen(p.ends[0]));
  close(p.ends[1]);
}

TEST(UniqueFd, reset_closes_the_old_descriptor_and_holds_the_new_one) {
  Pipe p;
  UniqueFd owner(p.ends[0]);
  owner.Reset(p.ends[1]);
  EXPECT_FALSE(IsOpen(p.ends[0]));
  EXPECT_TRUE(IsOpen(p.ends[1]));
  owner.Reset();
  EXPECT_FALSE(IsOpen(p.ends[1]));
  EXPECT_FALSE(owner.valid());
}

TEST(UniqueFd, reset_to_the_descriptor_it_holds_keeps_it_open) {
  Pipe p;
  UniqueFd owner(p.ends[0]);
  // Closing the old descriptor without comparing it first would leave the owner holding a number
  // that is already closed.
  owner.Reset(p.ends[0]);
  EXPECT_TRUE(IsOpen(p.ends[0]));
  close(p.ends[1]);
}

TEST(UniqueFd, release_hands_the_descriptor_on_open) {
  Pipe p;
  int released = -1;
  {
    UniqueFd owner(p.ends[0]);
    released = owner.Release();
    EXPECT_FALSE(owner.valid());
  }
  EXPECT_EQ(released, p.ends[0]);
  // The owner is gone by now; the descriptor is open because Release left it nothing to close.
  EXPECT_TRUE(IsOpen(released));
  close(p.ends[0]);
  close(p.ends[1]);
}

TEST(UniqueFd, a_move_passes_the_descriptor_and_closes_it_once) {
  Pipe p;
  UniqueFd first(p.ends[0]);
  UniqueFd second(std::move(first));
  EXPECT_FALSE(first.valid());
  EXPECT_EQ(second.get(), p.ends[0]);
  UniqueFd third(p.ends[1]);
  // third already holds the other end, which has to be closed before it takes over this one.
  third = std::move(second);
  EXPECT_FALSE(IsOpen(p.ends[1])) << "the descriptor moved over is closed";
  EXPECT_TRUE(IsOpen(p.ends[0]));
  UniqueFd &same = third;
  // same is another name for third, so source and target are one object.
  third = std::move(same);
  EXPECT_TRUE(IsOpen(p.ends[0])) << "a move onto itself keeps the descriptor";
  third.Reset();
  EXPECT_FALSE(IsOpen(p.ends[0]));
}

TEST(UniqueFd, closing_keeps_the_errno_of_the_failure_before_it) {
  Pipe p;
  {
    UniqueFd owner(p.ends[0]);
    errno = ENOSPC;
  }
  // Checked before IsOpen, whose failing fcntl would put EBADF in errno.
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(IsOpen(p.ends[0]));
  close(p.ends[1]);
}

}  // namespace
