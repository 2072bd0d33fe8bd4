// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/second_start.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/diagnose.h"
#include "platform/base/thread.h"
#include "platform/base/unique_fd.h"
#include "platform/pm/pm_win.h"
#include "platform/profile/profile.h"

namespace {

constexpr char kOpenRequest[] = "open\n";
constexpr char kOpenedAnswer[] = "opened\n";
constexpr int kAnswerWaitMs = 5000;

// -1 until listening starts. Both variables are set before the listener thread starts and not
// changed afterwards, so that thread reads them without a lock.
int listener_fd_ = -1;
HWND listener_frame_ = 0;

/// The socket's address: an abstract name (no file) from the user and a
/// hash of the profile's path, so one instance per profile answers.
socklen_t InstanceAddress(sockaddr_un *address) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (const char *p = ProfilePath(); *p != '\0'; ++p) {
    hash ^= static_cast<unsigned char>(*p);
    hash *= 1099511628211ull;
  }
  *address = {};
  address->sun_family = AF_UNIX;
  // sun_path[0] stays 0: the abstract namespace.
  const int length = std::snprintf(address->sun_path + 1, sizeof address->sun_path - 1, "kivro-%u-%016llx",
                                   static_cast<unsigned>(getuid()), static_cast<unsigned long long>(hash));
  // In the abstract namespace each byte within the length is part of the name, so the length stops
  // before snprintf's closing zero. For user 1000 the name has 27 characters, giving 2 + 1 + 27 =
  // 30 where sun_path starts at offset 2. Listener and asker must compute the same bytes to meet.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(length));
}

// An abstract name has no file permissions to keep other users out, so both ends ask the kernel
// who the peer is.
bool SameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

/// Reads exactly the bytes of expected within the answer time; true when
/// they came.
bool ReadExactly(int fd, const char *expected, size_t size) {
  char got_bytes[16] = {};
  // Both messages, 5 and 7 bytes without their zeros, fit the buffer.
  if (size > sizeof got_bytes) return false;
  size_t got = 0;
  while (got < size) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kAnswerWaitMs) <= 0) return false;
    const ssize_t n = recv(fd, got_bytes + got, size - got, 0);
    // 0 means that the peer closed before sending everything. A stream may also split a message:
    // "op" and then "en\n" takes got from 0 to 2 to 5.
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return std::memcmp(got_bytes, expected, size) == 0;
}

void ListenLoop(void *) {
  for (;;) {
    const UniqueFd peer(accept4(listener_fd_, nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer.valid()) {
      // These two concern a single call or connection; another error ends the thread, where
      // retrying could spin without end.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      Diagnose("no longer listening for second starts (%s)", std::strerror(errno));
      return;
    }
    // The checks run in this order, so a peer of another user is dropped unread, and the answer
    // goes out only once the message is posted. It confirms the post, not that the window is
    // already up.
    if (SameUser(peer.get()) && ReadExactly(peer.get(), kOpenRequest, sizeof kOpenRequest - 1) &&
        WinPostMsg(listener_frame_, WM_SYSCOMMAND, MPFROMSHORT(SC_OPEN), MPFROM2SHORT(CMDSRC_OTHER, FALSE))) {
      // Without MSG_NOSIGNAL, a peer that has already gone would raise SIGPIPE, which by default
      // ends the whole process.
      send(peer.get(), kOpenedAnswer, sizeof kOpenedAnswer - 1, MSG_NOSIGNAL);
    }
  }
}

}  // namespace

std::string InstanceSocketName() {
  sockaddr_un address;
  const socklen_t length = InstanceAddress(&address);
  // Takes off the leading zero and the offset that InstanceAddress counted in: 30 - 2 - 1 = 27
  // characters.
  return std::string(address.sun_path + 1, length - offsetof(sockaddr_un, sun_path) - 1);
}

void ListenForSecondStarts(HWND frame) {
  // A repeated call keeps the first socket and the first frame.
  if (listener_fd_ >= 0) return;
  sockaddr_un address;
  const socklen_t length = InstanceAddress(&address);
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // The chain stops at the first call that fails, so errno belongs to that one. bind fails when
  // the name is already in use.
  if (!fd.valid() || bind(fd.get(), reinterpret_cast<const sockaddr *>(&address), length) != 0 ||
      listen(fd.get(), 4) != 0) {
    Diagnose("a second start cannot open this window (%s)", std::strerror(errno));
    return;
  }
  // The listening thread reads the socket for the rest of the process.
  listener_fd_ = fd.Release();
  listener_frame_ = frame;
  ThreadRequest request;
  request.name = "second-start";
  request.proc = ListenLoop;
  if (StartThread(request) != NO_ERROR) Diagnose("a second start cannot open this window (no thread)");
}

bool AskRunningInstanceToOpen() {
  sockaddr_un address;
  const socklen_t length = InstanceAddress(&address);
  const UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return false;
  // Each step runs only if the one before succeeded, and the peer's user is checked before
  // anything is sent. With no listener, connect fails and the result is false.
  return connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), length) == 0 && SameUser(fd.get()) &&
         send(fd.get(), kOpenRequest, sizeof kOpenRequest - 1, MSG_NOSIGNAL) ==
             static_cast<ssize_t>(sizeof kOpenRequest - 1) &&
         ReadExactly(fd.get(), kOpenedAnswer, sizeof kOpenedAnswer - 1);
}
