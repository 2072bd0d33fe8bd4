// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/tools/service_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

// Starts the service binary with args and the test's own environment.
bool Spawn(ChildProcess &child, const std::vector<std::string> &args, const std::string &stdin_path,
           const std::string &out_path, const std::string &err_path) {
  std::vector<std::string> argv = {KIVRO_UPDATE_SERVICE_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return child.Start(argv, InheritedEnvironment(), ChildFiles{.in = stdin_path, .out = out_path, .err = err_path});
}

}  // namespace

ExitResult RunServiceBinary(const std::vector<std::string> &args, const std::string &stdin_text,
                            std::chrono::milliseconds timeout) {
  TempFolder io("update-service-test");
  WriteFile(io.File("in"), stdin_text);
  ExitResult result;
  ChildProcess child;
  if (!Spawn(child, args, io.File("in"), io.File("out"), io.File("err"))) return result;
  int code = -1;
  // Codes from 128 up stand for a death by signal and leave result.code at -1.
  if (child.WaitExit(timeout, &code) && code < 128) result.code = code;
  // Ends a child that overran the timeout before its output is read; what it wrote until then is
  // still returned.
  child.Kill();
  result.out = ReadFile(io.File("out"));
  result.err = ReadFile(io.File("err"));
  return result;
}

// Ends a service that a failed test or a failed Start left running; with none running Stop does
// nothing.
ServiceProcess::~ServiceProcess() { Stop(); }

bool ServiceProcess::Start(const std::vector<std::string> &extra_args) {
  // A ready file left from an earlier run would end the wait below at once and supply the old
  // ports.
  std::filesystem::remove(ready_path());
  // Port 0 lets the system pick a free port, so tests can run side by side; the numbers really in
  // use come from the ready file.
  std::vector<std::string> args = {"--config", config_path(), "--state", state_path(), "--port",       "0",
                                   "--port",   "0",           "--log",   log_path(),   "--ready-file", ready_path()};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  if (!Spawn(child_, args, "/dev/null", dir_.File("stdout.txt"), dir_.File("stderr.txt"))) return false;
  if (!child_.WaitWhileRunning([&] { return std::filesystem::exists(ready_path()); }, std::chrono::seconds(10)))
    return false;
  std::istringstream in(ReadFile(ready_path()));
  ports_.clear();
  for (int port = 0; in >> port;) ports_.push_back(port);
  return ports_.size() >= 2;
}

int ServiceProcess::Stop() {
  if (!child_.running()) return -1;
  child_.Signal(SIGTERM);
  int code = -1;
  // An exit code of the service's own, even a failing one, is passed on; a signal's code (128 and
  // up) or a timeout becomes -1.
  const bool ended = child_.WaitExit(std::chrono::seconds(5), &code) && code < 128;
  child_.Kill();
  return ended ? code : -1;
}

int ConnectLoopback(int port, int family) {
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Large enough for either family; length tells connect how much of it is filled in. Any family
  // but AF_INET6 is filled in as IPv4.
  sockaddr_storage sa{};
  socklen_t length = sizeof(sockaddr_in);
  if (family == AF_INET6) {
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&sa);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    v6->sin6_addr = in6addr_loopback;
    length = sizeof *v6;
  } else {
    auto *v4 = reinterpret_cast<sockaddr_in *>(&sa);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  if (connect(fd, reinterpret_cast<sockaddr *>(&sa), length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

Reply ReadToClose(int fd, std::chrono::milliseconds guard) {
  Reply reply;
  const auto deadline = Clock::now() + guard;
  char chunk[4096];
  while (true) {
    // Worked out anew each round, so a peer that trickles bytes cannot stretch the guard: with
    // 1000 ms and 400 gone, poll waits at most 600. Less than a whole millisecond counts as none
    // left.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      reply.timed_out = true;
      return reply;
    }
    pollfd pfd{fd, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, and the deadline check above ends the
    // loop.
    if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    // Both an orderly close (0) and an error such as a reset (-1) count as the end of the answer,
    // not as a timeout.
    if (got <= 0) return reply;
    reply.raw.append(chunk, static_cast<std::size_t>(got));
  }
}

Reply Exchange(int port, std::string_view request, std::chrono::milliseconds guard, int family) {
  Reply reply;
  const int fd = ConnectLoopback(port, family);
  if (fd < 0) {
    // A failed connection is reported as a timeout with an empty answer.
    reply.timed_out = true;
    return reply;
  }
  std::size_t sent = 0;
  while (sent < request.size()) {
    // The service may answer and close before it has read the whole request. MSG_NOSIGNAL turns
    // the SIGPIPE that would kill the test program into an error, and the answer is read all the
    // same.
    const ssize_t put = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (put <= 0) break;
    sent += static_cast<std::size_t>(put);
  }
  reply = ReadToClose(fd, guard);
  close(fd);
  return reply;
}

std::string ClientRequest(const std::string &path_and_query, const std::string &agent) {
  return "GET http://localhost" + path_and_query + " HTTP/1.0\nUser-Agent: " + agent + "\n\n";
}

int HttpCode(const std::string &raw) {
  // "HTTP/1.0 " takes 9 characters and the code 3 more, hence the minimum of 12; another protocol
  // version gives -1.
  if (raw.rfind("HTTP/1.0 ", 0) != 0 || raw.size() < 12) return -1;
  return std::atoi(raw.substr(9, 3).c_str());
}

std::string Body(const std::string &raw) {
  const std::size_t end = raw.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : raw.substr(end + 4);
}

int StatusOf(const std::string &raw) {
  const std::size_t at = raw.find("status=");
  // Skips the 7 characters of "status="; atoi takes a minus sign and stops at the first character
  // that is no digit, so "status=-5" gives -5.
  return at == std::string::npos ? -1000 : std::atoi(raw.c_str() + at + 7);
}
