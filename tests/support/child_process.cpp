// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "tests/support/test_files.h"
#include "tests/support/wait_until.h"

// Starts one program with posix_spawn and follows it by process id until it is reaped, and also
// reads the test's own environment and two kinds of /proc file. Start stores the id in pid_ and
// clears reaped_, and the methods that signal or wait consult this pair first. Looking at the
// child leaves it waitable, while Reaped and Kill collect it and set reaped_, because a collected
// id may be given to another process.
extern char **environ;

namespace {

// The pointers lead into texts, which must outlive the result unchanged. The closing null marks
// the end of the list for posix_spawn.
std::vector<char *> Pointers(std::vector<std::string> &texts) {
  std::vector<char *> pointers;
  for (std::string &text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::~ChildProcess() { Kill(); }

bool ChildProcess::Start(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                         const ChildFiles &files) {
  std::vector<std::string> args = argv;
  std::vector<std::string> vars = env;
  std::vector<char *> argp = Pointers(args);
  std::vector<char *> envp = Pointers(vars);

  const int write_flags = O_WRONLY | O_CREAT | (files.append ? O_APPEND : O_TRUNC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, files.in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, files.out.c_str(), write_flags, 0600);
  // File actions run in the order added, so descriptor 1 is already the output file when 2 is made
  // a copy of it. The shared file offset keeps the two streams from overwriting one another.
  if (files.err.empty())
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, files.err.c_str(), write_flags, 0600);
  // Added after the opens, so relative stream paths still start from the test's working directory.
  if (!files.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, files.cwd.c_str());

  // The child starts with no signal blocked, whatever the test's thread holds.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argp[0], &actions, &attributes, argp.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  pid_ = pid;
  reaped_ = false;
  return true;
}

bool ChildProcess::running() {
  if (pid_ < 0 || reaped_) return false;
  siginfo_t info{};
  info.si_pid = 0;
  // WNOWAIT leaves the exit code for WaitExit to collect. With WNOHANG, a child that still runs
  // gives success and an si_pid of 0.
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  return info.si_pid == 0;
}

bool ChildProcess::Signal(int signal_number) { return pid_ > 0 && !reaped_ && kill(pid_, signal_number) == 0; }

bool ChildProcess::WaitWhileRunning(const std::function<bool()> &condition, std::chrono::milliseconds guard) {
  bool held = false;
  // The wait ends for either reason, so the answer is taken from held and not from the result of
  // WaitUntil.
  WaitUntil(
      [&] {
        held = condition();
        return held || !running();
      },
      guard);
  return held;
}

bool ChildProcess::Reaped(int *code) {
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  reaped_ = true;
  // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
  if (code != nullptr) *code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

bool ChildProcess::WaitExit(std::chrono::milliseconds guard, int *code) {
  if (pid_ < 0 || reaped_) return false;
  return WaitUntil([&] { return Reaped(code); }, guard);
}

void ChildProcess::Kill() {
  if (pid_ < 0 || reaped_) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  reaped_ = true;
}

std::vector<std::string> InheritedEnvironment() {
  std::vector<std::string> entries;
  for (char **entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

bool SignalsTaken(pid_t pid) {
  std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("SigBlk:", 0) != 0) continue;
    // The number after the 7 characters of the label is hexadecimal, with signal n at bit n - 1:
    // SIGTERM, 15, is bit 14, or 0x4000.
    const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
    return (mask & (1ull << (SIGTERM - 1))) != 0;
  }
  return false;
}

bool HoldsFlock(pid_t pid) {
  std::istringstream in(ReadFile("/proc/locks"));
  std::string line;
  while (std::getline(in, line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 00:2e:5678 0 EOF"
    std::istringstream fields(line);
    std::string number, kind, mode, access;
    pid_t holder = -1;
    // A waiting lock has "->" in the place of kind, so it does not count as held.
    if (fields >> number >> kind >> mode >> access >> holder && kind == "FLOCK" && holder == pid) return true;
  }
  return false;
}
