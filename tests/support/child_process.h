// SPDX-License-Identifier: GPL-2.0-or-later
// A program run as a child process of a test: exactly the arguments and
// environment given, its standard streams in files, every wait guarded. The
// child is killed and reaped when its object goes, unless it ended first.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

/// Where the child's standard streams go and where it starts.
struct ChildFiles {
  std::string in = "/dev/null";
  std::string out;      // standard output
  std::string err;      // standard error; empty: the same file as out
  bool append = false;  // append to out and err instead of emptying them first
  std::string cwd;      // empty: the test's working directory
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  /// Starts argv[0] with argv and exactly env, no signal blocked. False when
  /// it cannot be started (also when a file or the folder cannot be opened).
  bool Start(const std::vector<std::string> &argv, const std::vector<std::string> &env, const ChildFiles &files);

  pid_t pid() const { return pid_; }
  /// True while the child has not ended (it is not reaped here).
  bool running();
  bool Signal(int signal_number);

  /// Waits until condition holds (true); false when the child ends or the
  /// guard passes first.
  bool WaitWhileRunning(const std::function<bool()> &condition, std::chrono::milliseconds guard);
  /// Waits until the child ends or guard passes. True when it ended; *code
  /// (when given) is its exit code, or 128 + the signal that ended it.
  bool WaitExit(std::chrono::milliseconds guard, int *code);
  /// Ends it for good: SIGKILL and reap.
  void Kill();

 private:
  /// Reaps the child if it has ended, keeping its code in *code.
  bool Reaped(int *code);

  pid_t pid_ = -1;
  bool reaped_ = false;
};

/// The test process's own environment, as entries NAME=value.
std::vector<std::string> InheritedEnvironment();

/// True when the process has SIGTERM blocked on its first thread: kivro's
/// signal handling is in place, so a signal now is taken as a request.
bool SignalsTaken(pid_t pid);

/// True when /proc/locks lists a lock taken with flock by pid.
bool HoldsFlock(pid_t pid);
