// SPDX-License-Identifier: GPL-2.0-or-later
// End-to-end support: the real kivro binary as a child process, headless, in a
// sandbox of its own (HOME, XDG folders, profile, working directory), beside
// the reference update service or the scriptable fake service.
//
// Every wait has a guard; every process started here is killed and reaped
// when its object goes. The tests run inside a private network namespace
// (tests/netns/in-netns), so ports 80 and 8245 are theirs to bind.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/fake_service.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"
#include "tests/support/wait_until.h"

using Ms = std::chrono::milliseconds;

/// The guard of a wait that includes a save of the settings: every save
/// syncs its files, and on a disk busy with other work a sync has been seen
/// to stall for seconds. Only a program that hangs reaches it.
inline constexpr Ms kSaveGuard{30000};

/// The keys of one group of an INI file, as written there.
std::map<std::string, std::string> ReadIniGroup(const std::string &path, const std::string &group);

/// The NUL-separated entries of /proc/PID/<what> (cmdline or environ).
std::vector<std::string> ProcEntries(pid_t pid, const char *what);

/// One line per thread of the process: its id, name, state, wait channel and
/// system call, to show where a process that should have ended is held.
std::string ThreadStates(pid_t pid);

/// A private tree for one run of the program:
///   root/home                     HOME
///   root/home/.config             XDG_CONFIG_HOME
///   root/home/.local/share        XDG_DATA_HOME (made by the program)
///   root/profile/user.ini         KIVRO_PROFILE (folder 0700)
///   root/work                     the working directory (kivro.err lands here)
///   root/capture                  the program's standard output and error
///   root/service                  the service's config, state, log and records
class Sandbox {
 public:
  Sandbox();

  const std::string &root() const { return root_.path(); }
  std::string home() const { return root_.File("home"); }
  std::string config_home() const { return home() + "/.config"; }
  std::string data_home() const { return home() + "/.local/share"; }
  std::string store_folder() const { return data_home() + "/kivro"; }
  std::string profile_folder() const { return root_.File("profile"); }
  std::string profile() const { return profile_folder() + "/user.ini"; }
  std::string work() const { return root_.File("work"); }
  std::string capture() const { return root_.File("capture"); }
  std::string service() const { return root_.File("service"); }
  /// The folders whose files the program may write: everything but the
  /// capture and the service folders.
  std::vector<std::string> ProgramFolders() const;

 private:
  TempFolder root_;
};

/// One run of the real program in a sandbox.
class Client {
 public:
  /// name tells the captures of several runs in one sandbox apart.
  explicit Client(const Sandbox &box, std::string name = "kivro") : box_(box), name_(std::move(name)) {}
  ~Client();

  /// Starts kivro with the first argument given ("/HIDE", or none when
  /// empty), the sandbox's environment, KIVRO_NET_TIMEOUT=timeout_seconds and
  /// the extra entries (NAME=value; a later one replaces an earlier one, a
  /// bare NAME removes it), and
  /// waits (guarded) until its signal handling is in place.
  bool Start(const std::string &first_argument = "/HIDE", const std::vector<std::string> &extra_env = {},
             int timeout_seconds = 2);
  /// Start without the wait.
  bool Launch(const std::string &first_argument, const std::vector<std::string> &extra_env, int timeout_seconds);
  ChildProcess &process() { return child_; }
  pid_t pid() const { return child_.pid(); }
  /// Standard error so far; a second run under the same name appends to it.
  std::string Stderr() const;
  bool WaitForStderr(const std::string &text, Ms guard) const;
  /// Sends signal_number and waits (guarded) for the end; the exit code, or
  /// -1 when it had to be killed.
  int Stop(int signal_number = SIGTERM, Ms guard = kSaveGuard);
  /// Sends SIGUSR1 and waits (guarded) until done() holds. A signal that comes
  /// before the Status page or an address is there makes no update, and the
  /// program says so; only then is it sent again.
  bool ManualUpdate(const std::function<bool()> &done, Ms guard = Ms(10000));

 private:
  const Sandbox &box_;
  std::string name_;
  ChildProcess child_;
};

/// The reference update service on ports 80 and 8245 of the namespace, with
/// the demo account ("demo", allow_private) and its host demo.kivro.test.
class ReferenceService {
 public:
  /// launcher: the words in front of its command line (another namespace's).
  explicit ReferenceService(const Sandbox &box, std::vector<std::string> launcher = {})
      : box_(box), launcher_(std::move(launcher)) {}
  ~ReferenceService();
  /// Starts it; account_lines go into the demo account's group, config after
  /// it (more hosts), args behind the command line (a TLS port).
  bool Start(const std::string &password, const std::string &account_lines = "", const std::string &config = "",
             const std::vector<std::string> &args = {});
  int Stop();
  std::string Log() const;
  std::string State() const;
  /// Lines of the log that hold text.
  int CountLog(const std::string &text) const;

 private:
  const Sandbox &box_;
  std::vector<std::string> launcher_;
  ChildProcess child_;
};

/// The fake-service command on the ports given, playing script.
class FakeServiceProcess {
 public:
  explicit FakeServiceProcess(const Sandbox &box) : box_(box) {}
  ~FakeServiceProcess();
  bool Start(const std::string &script, const std::vector<int> &ports = {80, 8245});
  int Stop();
  std::vector<FakeRequest> Requests() const;
  /// Requests for /update.php recorded so far.
  int UpdateRequests() const;
  pid_t pid() const { return child_.pid(); }

 private:
  const Sandbox &box_;
  ChildProcess child_;
};

/// Files under folders whose bytes hold needle, as "path (offset N)".
std::vector<std::string> FilesHolding(const std::vector<std::string> &folders, const std::string &needle);

/// The account password the tests use: characters that the update request
/// percent-encodes, so the clear and the encoded form are both looked for.
inline constexpr char kDemoPassword[] = "Sesam&Oeffne=42 x";
inline constexpr char kDemoName[] = "demo.kivro.test";

/// A profile text of the [kivro] group from key=value lines.
std::string ProfileText(const std::vector<std::string> &lines);

/// The profile lines of a custom provider on the service's TLS port
/// (Server=localhost) with the demo account and its name, trusting ca_file.
std::vector<std::string> CustomProviderLines(const std::string &ca_file);
