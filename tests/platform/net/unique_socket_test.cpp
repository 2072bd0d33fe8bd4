// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/net/unique_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/net/net.h"
#include "tests/support/scoped_env.h"

namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Both ends of a fresh stream pair: sockets the test can watch close.
struct SocketPair {
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
  int ends[2] = {-1, -1};
};

TEST(NetUniqueSocket, closes_at_the_end_of_its_scope_and_release_hands_the_socket_on) {
  SocketPair p;
  {
    net::UniqueSocket owner(p.ends[0]);
    EXPECT_TRUE(owner.valid());
    net::UniqueSocket moved(std::move(owner));
    EXPECT_FALSE(owner.valid());
    EXPECT_EQ(moved.get(), p.ends[0]);
  }
  EXPECT_FALSE(IsOpen(p.ends[0]));
  int released = -1;
  {
    net::UniqueSocket owner(p.ends[1]);
    released = owner.Release();
    EXPECT_FALSE(owner.valid());
  }
  EXPECT_EQ(released, p.ends[1]);
  EXPECT_TRUE(IsOpen(released));
  ::close(released);
}

TEST(NetUniqueSocket, keeps_both_error_numbers_even_when_its_close_fails) {
  // A number that names no descriptor: the close fails with EBADF.
  constexpr int kNoDescriptor = 1 << 20;
  {
    net::UniqueSocket owner(kNoDescriptor);
    errno = EINPROGRESS;
    net::SetSockErrno(net::SOCECONNREFUSED);
  }
  EXPECT_EQ(errno, EINPROGRESS);
  EXPECT_EQ(net::sock_errno(), net::SOCECONNREFUSED);
}

TEST(NetUniqueSocket, its_close_ends_the_running_deadline_as_soclose_does) {
  const ScopedEnv timeout("KIVRO_NET_TIMEOUT", "0.3");
  SocketPair first;
  SocketPair second;
  ASSERT_NE(net::gethostbyname("localhost"), nullptr);
  char byte;
  // Nothing is sent: the recv waits out the transaction's deadline.
  EXPECT_EQ(net::recv(first.ends[1], &byte, 1, 0), -1);
  EXPECT_EQ(net::sock_errno(), net::SOCEWOULDBLOCK);
  { net::UniqueSocket owner(first.ends[0]); }
  // With the deadline ended, a recv gets a whole deadline of its own rather
  // than failing at once on the one that passed.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(net::recv(second.ends[1], &byte, 1, 0), -1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  ::close(first.ends[1]);
  ::close(second.ends[0]);
  ::close(second.ends[1]);
}

}  // namespace
