// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// No Content-Length is sent, so a client knows the body is complete only when Serve closes the
// connection after Answer.
constexpr const char kAnswerHead[] = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";
constexpr int kReadTimeoutMs = 5000;

// A send may take only part of the data, so the loop moves on by what was taken. MSG_NOSIGNAL
// turns a peer that has gone into a false return instead of a SIGPIPE that would end the process.
bool WriteAll(int fd, const char *data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// On failure the pipe and the listeners opened so far stay open until Stop, which works without a
// running thread.
bool LoopbackServer::Start(const std::vector<int> &ports, std::string &error) {
  if (::pipe2(wake_, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  for (int port : ports) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error = std::string("socket: ") + std::strerror(errno);
      return false;
    }
    // Serve closes first, which can leave connections in TIME_WAIT; without this option they could
    // make a later bind to the port fail.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0) {
      error = "port " + std::to_string(port) + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    listeners_.push_back(fd);
  }
  // Started last, so that Serve can read listeners_ and wake_ without a lock.
  thread_ = std::thread([this] { Serve(); });
  return true;
}

// The byte ends the poll in Serve, which has no timeout. The join comes before the closes, so no
// descriptor goes away under the thread. A second call finds nothing left to do.
void LoopbackServer::Stop() {
  if (thread_.joinable()) {
    const char byte = 0;
    (void)!::write(wake_[1], &byte, 1);
    thread_.join();
  }
  for (int fd : listeners_) ::close(fd);
  listeners_.clear();
  for (int &fd : wake_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void LoopbackServer::Serve() {
  std::vector<pollfd> fds;
  fds.push_back({wake_[0], POLLIN, 0});
  for (int fd : listeners_) fds.push_back({fd, POLLIN, 0});
  for (;;) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) return;
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      const int connection = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      Answer(connection);
      ::close(connection);
      // Counts each accepted connection, even one that Answer gave up on.
      served_.fetch_add(1, std::memory_order_relaxed);
    }
  }
}

void LoopbackServer::Answer(int connection) {
  // The request ends with an empty line: "\n\n" from our client, "\r\n\r\n" from others.
  char request[4096];
  std::size_t length = 0;
  for (;;) {
    pollfd p{connection, POLLIN, 0};
    // The limit holds for each wait, not for the whole request.
    if (::poll(&p, 1, kReadTimeoutMs) <= 0) return;
    const ssize_t n = ::recv(connection, request + length, sizeof request - 1 - length, 0);
    if (n <= 0) return;
    length += static_cast<std::size_t>(n);
    request[length] = '\0';
    if (std::strstr(request, "\n\n") != nullptr || std::strstr(request, "\r\n\r\n") != nullptr) break;
    // 4095 bytes without an empty line: the connection closes unanswered.
    if (length == sizeof request - 1) return;
  }
  sockaddr_in peer{};
  socklen_t peer_length = sizeof peer;
  char peer_text[INET_ADDRSTRLEN] = "0.0.0.0";
  if (::getpeername(connection, reinterpret_cast<sockaddr *>(&peer), &peer_length) == 0)
    ::inet_ntop(AF_INET, &peer.sin_addr, peer_text, sizeof peer_text);

  char answer[512];
  // Any request without "/update.php" gets the address, whatever its path.
  const char *body = std::strstr(request, "/update.php") != nullptr ? "status=1" : peer_text;
  // The head's 64 bytes and an address of at most 15 make 79, well within the buffer.
  const int n = std::snprintf(answer, sizeof answer, "%s%s", kAnswerHead, body);
  WriteAll(connection, answer, static_cast<std::size_t>(n));
}

// Goes by the environment variable alone, which must be exactly "1".
bool InsidePrivateNamespace(const char *program) {
  const char *inside = std::getenv("KIVRO_IN_NETNS");
  if (inside != nullptr && std::strcmp(inside, "1") == 0) return true;
  std::fprintf(stderr,
               "%s: binds ports 80 and 8245 on the loopback, so it runs only in a private\n"
               "network namespace:  tests/netns/in-netns %s [benchmark options]\n",
               program, program);
  return false;
}
