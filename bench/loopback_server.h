// SPDX-License-Identifier: GPL-2.0-or-later
// A small answering service on the loopback for the benchmarks.
//
// One thread listens on 127.0.0.1 on the given ports and serves one connection
// at a time: it reads the request up to its empty line, writes the answer that
// the request's path asks for and closes. "/ip.php" gets the caller's address
// as the last line, "/update.php" gets "status=1", as the update service does.
// Thread rules: Start and Stop on one thread; the serving thread is internal.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class LoopbackServer {
 public:
  LoopbackServer() = default;
  LoopbackServer(const LoopbackServer &) = delete;
  LoopbackServer &operator=(const LoopbackServer &) = delete;
  ~LoopbackServer() { Stop(); }

  /// Binds and listens on every port, then starts serving. False with error
  /// filled when a port cannot be bound (ports below 1024 need a namespace).
  bool Start(const std::vector<int> &ports, std::string &error);

  /// Ends the serving thread and closes the listeners.
  void Stop();

  /// Connections served so far.
  std::uint64_t served() const { return served_.load(std::memory_order_relaxed); }

 private:
  void Serve();
  void Answer(int connection);

  std::vector<int> listeners_;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<std::uint64_t> served_{0};
};

/// True when the process runs inside the private namespace of tests/netns/in-netns;
/// otherwise prints how to start the benchmark there.
bool InsidePrivateNamespace(const char *program);
