// SPDX-License-Identifier: GPL-2.0-or-later
// Test support: the real update-service binary as a child process on
// ephemeral loopback ports, and raw-socket exchanges with it.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

/// What a child that ran to its end left behind.
struct ExitResult {
  int code = -1;  // exit code; -1 when killed or not ended in time
  std::string out;
  std::string err;
};

/// Runs the binary with args to its end (killed after timeout), stdin from stdin_text.
ExitResult RunServiceBinary(const std::vector<std::string> &args, const std::string &stdin_text,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10));

/// One running service: config.ini, state.ini, service.log and its ready file in dir.
class ServiceProcess {
 public:
  explicit ServiceProcess(const TempFolder &dir) : dir_(dir) {}
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess &) = delete;
  ServiceProcess &operator=(const ServiceProcess &) = delete;

  /// Starts on two ephemeral ports with the config file as it is in dir, and
  /// waits (guarded) until they listen. False when it ended or hung instead.
  bool Start(const std::vector<std::string> &extra_args = {});

  /// SIGTERM, then waits (guarded); the exit code, -1 when it had to be killed.
  int Stop();

  bool running() { return child_.running(); }
  int port(std::size_t index = 0) const { return ports_.at(index); }
  std::string config_path() const { return dir_.File("config.ini"); }
  std::string state_path() const { return dir_.File("state.ini"); }
  std::string log_path() const { return dir_.File("service.log"); }
  std::string ready_path() const { return dir_.File("ready"); }
  std::string StderrText() const { return ReadFile(dir_.File("stderr.txt")); }

 private:
  const TempFolder &dir_;
  ChildProcess child_;
  std::vector<int> ports_;
};

/// The bytes answered to request, read until the service closes; timed_out
/// when that did not happen within the guard.
struct Reply {
  std::string raw;
  bool timed_out = false;
};

/// The answer to an update waits for the state file's sync, which stalls
/// for seconds on a disk busy with other work: the guard is only for a hang.
/// family AF_INET6 asks ::1 instead of 127.0.0.1.
Reply Exchange(int port, std::string_view request, std::chrono::milliseconds guard = std::chrono::seconds(30),
               int family = AF_INET);

/// A connected loopback socket (-1 on failure), for tests that pace their own bytes.
int ConnectLoopback(int port, int family = AF_INET);
/// Reads until the peer closes or guard passes.
Reply ReadToClose(int fd, std::chrono::milliseconds guard);

/// The request exactly as the client writes it: absolute URL, bare LF, one header.
std::string ClientRequest(const std::string &path_and_query, const std::string &agent = "OS/2 QEV 1.0.0");

int HttpCode(const std::string &raw);      // from the status line, -1 when none
std::string Body(const std::string &raw);  // behind the first empty line
/// The number behind the first "status=", as the client reads it; -1000 when absent.
int StatusOf(const std::string &raw);
