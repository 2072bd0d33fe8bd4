/*
 * Starts one child at a time and watches it by polling procfs, its exit status and its output
 * file. Start fills pid_, which the waits and Signal then use; once a wait has reaped the child,
 * pid_ goes back to -1, so the destructor has nothing left to kill. Polls are 20 ms apart and
 * measured on a steady clock, so a change of wall time does not stretch or cut a guard.
 */
#include "tests/ui/process_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(20);

/// The signals blocked by the process's main thread, from /proc.
bool BlockedMask(pid_t pid, unsigned long long *mask) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("SigBlk:", 0) == 0) {
      *mask = std::stoull(line.substr(7), nullptr, 16);
      return true;
    }
  }
  return false;
}

/// True when /proc/locks lists a lock taken with flock by pid.
bool HoldsFlock(pid_t pid) {
  std::ifstream in("/proc/locks");
  std::string line;
  while (std::getline(in, line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 00:2e:5678 0 EOF"
    std::istringstream fields(line);
    std::string number, kind, mode, access;
    pid_t holder = -1;
    // A process still waiting for a lock is listed with "->" before the kind, so its line fails
    // this test and only real holders match.
    if (fields >> number >> kind >> mode >> access >> holder && kind == "FLOCK" && holder == pid) return true;
  }
  return false;
}

}  // namespace

ChildProgram::~ChildProgram() {
  // The check matters because kill with -1 signals every process the caller may reach. The waitpid
  // after it reaps the child, so no zombie stays behind.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool ChildProgram::Start(const std::string &program, const std::vector<std::string> &args,
                         const std::vector<std::string> &env, const std::string &stderr_path) {
  // These arrays borrow the strings' own buffers, so program, args and env must stay alive until
  // posix_spawn returns. Both need the closing null pointer.
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char *> envp;
  for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Actions run in the order added: descriptor 1 is opened first, then copied to 2, so both
  // streams share one file offset and do not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) pid_ = -1;
  return rc == 0;
}

bool ChildProgram::WaitUntilSignalsBlocked(std::chrono::milliseconds guard) {
  const auto deadline = Clock::now() + guard;
  while (Clock::now() < deadline) {
    unsigned long long mask = 0;
    if (!BlockedMask(pid_, &mask)) return false;
    // Signal n is bit n - 1 of the mask: SIGTERM is 15 on Linux, so this tests bit 14, 0x4000.
    if ((mask & (1ull << (SIGTERM - 1))) != 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

bool ChildProgram::WaitUntilLockHeld(std::chrono::milliseconds guard) {
  const auto deadline = Clock::now() + guard;
  while (Clock::now() < deadline) {
    if (HoldsFlock(pid_)) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

bool ChildProgram::WaitForExit(std::chrono::milliseconds guard, int *code) {
  const auto deadline = Clock::now() + guard;
  while (Clock::now() < deadline) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A reaped pid may be reused by the system, so it is forgotten at once. After death by a
      // signal, *code stays untouched.
      pid_ = -1;
      if (!WIFEXITED(status)) return false;
      *code = WEXITSTATUS(status);
      return true;
    }
    std::this_thread::sleep_for(kPoll);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return false;
}

bool ChildProgram::Signal(int signal_number) { return pid_ > 0 && kill(pid_, signal_number) == 0; }

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitForText(const std::string &path, const std::string &text, std::chrono::milliseconds guard) {
  const auto deadline = Clock::now() + guard;
  while (Clock::now() < deadline) {
    if (ReadFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

std::size_t CountText(const std::string &path, const std::string &text) {
  const std::string bytes = ReadFile(path);
  std::size_t count = 0;
  // Stepping by one byte counts overlapping matches too: "aa" occurs twice in "aaa".
  for (std::size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) ++count;
  return count;
}

bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds guard) {
  const auto deadline = Clock::now() + guard;
  for (;;) {
    // Tested before the deadline, so the condition runs at least once, even with a zero guard, and
    // once more after the last sleep.
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
}
