// Runs the program as a child process with an environment of the test's own,
// its standard error kept in a file, every wait guarded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class ChildProgram {
 public:
  ChildProgram() = default;
  ~ChildProgram();
  ChildProgram(const ChildProgram &) = delete;
  ChildProgram &operator=(const ChildProgram &) = delete;

  /// Starts program with args (not counting argv[0]) and exactly env;
  /// standard output and error go to stderr_path. False when it cannot start.
  bool Start(const std::string &program, const std::vector<std::string> &args, const std::vector<std::string> &env,
             const std::string &stderr_path);

  /// True once the process blocks SIGTERM (its signals are then taken as
  /// messages); false when it exits or the guard passes first.
  bool WaitUntilSignalsBlocked(std::chrono::milliseconds guard);

  /// True once the process holds a lock taken with flock (its instance
  /// lock); false when it exits or the guard passes first.
  bool WaitUntilLockHeld(std::chrono::milliseconds guard);

  /// Waits for the exit; true with *code the exit code, false (the child is
  /// then killed) when the guard passes first or it ended by a signal.
  bool WaitForExit(std::chrono::milliseconds guard, int *code);

  bool Signal(int signal_number);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

/// The file's bytes ("" when it cannot be read).
std::string ReadFile(const std::string &path);

/// Polls the file until it holds text, or the guard passes.
bool WaitForText(const std::string &path, const std::string &text, std::chrono::milliseconds guard);

/// How often text occurs in the file.
std::size_t CountText(const std::string &path, const std::string &text);

/// Polls condition until it holds, or the guard passes.
bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds guard);
