// SPDX-License-Identifier: GPL-2.0-or-later
// The whole-process floor for bench/compare: the least a client process can do
// to update a name. It asks "/ip.php" on port 80 of 127.0.0.1, sends the
// update for the address it got and, with --stay, then sleeps a minute at a
// time, as a background client that wakes once a minute does at the least.
// Plain sockets, no resolution, no settings, no log.
//
// Usage: bench_floor_client NAME [--stay]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

/// One transaction on 127.0.0.1:80; the answer's length, or -1.
long Transact(const char *request, char *answer, std::size_t capacity) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(80);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  long total = -1;
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
    const std::size_t length = std::strlen(request);
    if (::send(fd, request, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length)) {
      total = 0;
      for (;;) {
        const ssize_t n = ::recv(fd, answer + total, capacity - 1 - static_cast<std::size_t>(total), 0);
        if (n < 0) total = -1;
        if (n <= 0) break;
        total += n;
        if (static_cast<std::size_t>(total) == capacity - 1) break;
      }
    }
  }
  ::close(fd);
  if (total >= 0) answer[total] = '\0';
  return total;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2 || std::strlen(argv[1]) > 200) {
    std::fputs("usage: bench_floor_client NAME [--stay]\n", stderr);
    return 2;
  }
  const char *name = argv[1];
  const bool stay = argc > 2 && std::strcmp(argv[2], "--stay") == 0;
  char answer[8192];
  if (Transact("GET http://127.0.0.1/ip.php HTTP/1.0\nUser-Agent: floor\n\n", answer, sizeof answer) < 0) {
    std::fputs("bench_floor_client: the address query failed\n", stderr);
    return 1;
  }
  const char *line = std::strrchr(answer, '\n');
  char address[16];
  std::snprintf(address, sizeof address, "%s", line != nullptr ? line + 1 : "");

  char request[512];
  std::snprintf(request, sizeof request,
                "GET http://127.0.0.1/update.php?username=bench&pass=secret&host=%s&ip=%s "
                "HTTP/1.0\nUser-Agent: floor\n\n",
                name, address);
  if (Transact(request, answer, sizeof answer) < 0 || std::strstr(answer, "status=") == nullptr) {
    std::fputs("bench_floor_client: the update failed\n", stderr);
    return 1;
  }
  while (stay) {
    timespec minute{60, 0};
    ::nanosleep(&minute, nullptr);
  }
  return 0;
}
