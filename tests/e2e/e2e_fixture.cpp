// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/e2e/e2e_fixture.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Sanitizer settings of the test run reach the program, so a build with the
// sanitizers runs the program under them with the suppressions of the suite.
const char *const kPassedThrough[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"};

// An entry without '=' is its own name: find gives npos and substr then takes the whole text. So
// "KIVRO_SECRETS" and "KIVRO_SECRETS=file" both yield KIVRO_SECRETS, which is what lets Merge
// match a bare name against a full entry.
std::string EnvName(const std::string &entry) { return entry.substr(0, entry.find('=')); }

// Later entries replace earlier ones of the same name; a bare NAME removes it.
std::vector<std::string> Merge(const std::vector<std::string> &base, const std::vector<std::string> &extra) {
  std::vector<std::string> out = base;
  // Entries are applied in order, so extra can also act on itself: "A=1" followed by "A" leaves no
  // A, while "A" followed by "A=1" leaves A=1.
  for (const std::string &entry : extra) {
    const std::string name = EnvName(entry);
    // Whole names are compared, so HOME does not touch an entry such as HOMEDIR=x. The old entry
    // goes before the new one is appended, otherwise the new one would be erased with it.
    std::erase_if(out, [&](const std::string &e) { return EnvName(e) == name; });
    if (entry.find('=') != std::string::npos) out.push_back(entry);
  }
  return out;
}

// How the program answers a SIGUSR1 it cannot act on yet.
constexpr char kNoUpdateMade[] = "; no update made";

// Existence alone ends the wait, not content, so the file has to be absent before the child starts
// for the answer to mean anything.
bool WaitForFile(const std::string &path, ChildProcess &child, Ms guard) {
  return child.WaitWhileRunning([&] { return fs::exists(path); }, guard);
}

// Where a process of the sandbox writes: its streams appended to the files
// named, its working directory the folder.
ChildFiles Streams(const std::string &folder, const std::string &out, const std::string &err,
                   const std::string &in = "/dev/null") {
  return ChildFiles{.in = in, .out = out, .err = err, .append = true, .cwd = folder};
}

}  // namespace

// The text is taken as it stands, with no trimming. A key given twice keeps its last value, and a
// group that appears twice in the file is read as one.
std::map<std::string, std::string> ReadIniGroup(const std::string &path, const std::string &group) {
  std::map<std::string, std::string> keys;
  std::istringstream in(ReadFile(path));
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      // Any line that begins with '[' ends the group before it. The match is exact: "[kivro]"
      // opens group kivro, "[kivro] " with a trailing space does not.
      inside = line == "[" + group + "]";
      continue;
    }
    const std::size_t eq = line.find('=');
    // Only the first '=' separates, so "Password=Sesam&Oeffne=42 x" gives the key Password and the
    // value "Sesam&Oeffne=42 x".
    if (inside && eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

std::vector<std::string> ProcEntries(pid_t pid, const char *what) {
  const std::string bytes = ReadFile("/proc/" + std::to_string(pid) + "/" + what);
  std::vector<std::string> entries;
  std::string entry;
  for (const char c : bytes) {
    // NUL ends an entry rather than separating two, so "kivro\0/HIDE\0" gives two entries and no
    // empty third. An empty argument between two NULs is kept as an empty entry.
    if (c == '\0') {
      entries.push_back(entry);
      entry.clear();
    } else {
      entry += c;
    }
  }
  // A last entry without its closing NUL still counts.
  if (!entry.empty()) entries.push_back(entry);
  return entries;
}

std::string ThreadStates(pid_t pid) {
  const std::string task = "/proc/" + std::to_string(pid) + "/task";
  std::string report;
  std::error_code error;
  // Threads can end during the walk. The error_code overloads turn a vanished task folder into the
  // end of the loop, so the lines gathered so far are still returned instead of an exception.
  for (auto it = fs::directory_iterator(task, error); !error && it != fs::end(it); it.increment(error)) {
    const std::string dir = it->path().string();
    std::string comm = ReadFile(dir + "/comm");
    std::string syscall = ReadFile(dir + "/syscall");
    for (std::string *text : {&comm, &syscall})
      while (!text->empty() && text->back() == '\n') text->pop_back();
    // The state letter follows the parenthesised name in stat.
    const std::string stat = ReadFile(dir + "/stat");
    // The thread name may itself hold ')', so the last one is searched for. In "42 (kivro) S 1" it
    // stands at index 9, and the state letter two places on, at 11.
    const std::size_t close = stat.rfind(')');
    const std::string state = close != std::string::npos && close + 2 < stat.size() ? stat.substr(close + 2, 1) : "?";
    // Only the first field of syscall is reported, leaving out the arguments behind it. Text
    // without a space is taken whole.
    report += "  " + it->path().filename().string() + " " + comm + " state " + state + " wchan " +
              ReadFile(dir + "/wchan") + " syscall " + syscall.substr(0, syscall.find(' ')) + "\n";
  }
  return report;
}

// ---- Sandbox ---------------------------------------------------------------

Sandbox::Sandbox() : root_("kivro-e2e") {
  // mkdir makes one level at a time, so home() has to come before config_home(), which lies inside
  // it.
  for (const std::string &folder : {home(), config_home(), profile_folder(), work(), capture(), service()})
    mkdir(folder.c_str(), 0700);
}

// The XDG config and data folders need no entry of their own: both lie under home(), and
// FilesHolding descends into subfolders.
std::vector<std::string> Sandbox::ProgramFolders() const { return {home(), profile_folder(), work()}; }

// ---- Client ----------------------------------------------------------------

Client::~Client() { child_.Kill(); }

// Launch returns as soon as the process is started. A SIGUSR1 or SIGTERM sent before the program
// has its handlers would meet the default action and end it, so Stop and ManualUpdate rely on this
// wait.
bool Client::Start(const std::string &first_argument, const std::vector<std::string> &extra_env, int timeout_seconds) {
  if (!Launch(first_argument, extra_env, timeout_seconds)) return false;
  return child_.WaitWhileRunning([&] { return SignalsTaken(child_.pid()); }, Ms(10000));
}

bool Client::Launch(const std::string &first_argument, const std::vector<std::string> &extra_env, int timeout_seconds) {
  // Headless: no DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM nor a session bus.
  std::vector<std::string> env = {
      "PATH=/usr/bin:/bin",
      "HOME=" + box_.home(),
      "XDG_CONFIG_HOME=" + box_.config_home(),
      "XDG_DATA_HOME=" + box_.data_home(),
      "KIVRO_PROFILE=" + box_.profile(),
      "KIVRO_SECRETS=file",
      "KIVRO_SERVICE_HOST=localhost",
      "KIVRO_NET_TIMEOUT=" + std::to_string(timeout_seconds),
  };
  // A variable that is unset here is left out, one that is set but empty is passed as "NAME=".
  // These come before the merge, so a test can still replace or remove them.
  for (const char *name : kPassedThrough)
    if (const char *value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  // Merged last, so the caller wins over every default above:
  // KIVRO_SERVICE_HOST=nowhere.kivro.test takes the place of localhost.
  env = Merge(env, extra_env);
  std::vector<std::string> argv = {KIVRO_E2E_PROGRAM};
  // An empty string would otherwise reach the program as a real, empty argument.
  if (!first_argument.empty()) argv.push_back(first_argument);
  return child_.Start(
      argv, env,
      Streams(box_.work(), box_.capture() + "/" + name_ + ".stdout", box_.capture() + "/" + name_ + ".stderr"));
}

std::string Client::Stderr() const { return ReadFile(box_.capture() + "/" + name_ + ".stderr"); }

// The file is searched from its beginning, so text already there satisfies the wait at once,
// including text of an earlier run under the same name.
bool Client::WaitForStderr(const std::string &text, Ms guard) const {
  return WaitUntil([&] { return Stderr().find(text) != std::string::npos; }, guard);
}

int Client::Stop(int signal_number, Ms guard) {
  child_.Signal(signal_number);
  int code = -1;
  // The thread report has to be made before Kill, while /proc still shows where the threads are
  // held.
  if (!child_.WaitExit(guard, &code)) {
    // Where each thread was, for the report of the failure.
    std::fprintf(stderr, "kivro still running %lld ms after signal %d; its threads:\n%s",
                 static_cast<long long>(guard.count()), signal_number, ThreadStates(child_.pid()).c_str());
    child_.Kill();
    return -1;
  }
  return code;
}

bool Client::ManualUpdate(const std::function<bool()> &done, Ms guard) {
  // Sent again only when the program said it made no update: a signal resent
  // while an update is under way would queue a second one.
  std::size_t refused = CountOf(Stderr(), kNoUpdateMade);
  // The refusals were counted before this signal goes out. Counted afterwards, a quick refusal
  // could already be in the baseline and would never lead to a resend.
  child_.Signal(SIGUSR1);
  return WaitUntil(
      [&] {
        // Tested before the refusals, because done may be waiting for the refusal line itself;
        // another signal would then be sent for nothing.
        if (done()) return true;
        const std::size_t now = CountOf(Stderr(), kNoUpdateMade);
        // Each rise of the count leads to one new signal: from 0 to 1 sends again, and then
        // nothing more goes out until it reaches 2.
        if (now > refused) {
          refused = now;
          child_.Signal(SIGUSR1);
        }
        return false;
      },
      guard);
}

// ---- Services --------------------------------------------------------------

ReferenceService::~ReferenceService() { Stop(); }

// Two processes run in turn: a short one that hashes the password, then the service itself with a
// configuration that holds the hash. True means the service has made its ready file.
bool ReferenceService::Start(const std::string &password, const std::string &account_lines, const std::string &config,
                             const std::vector<std::string> &args) {
  const std::string dir = box_.service();
  // The hash, from the service itself; the password comes on standard input.
  WriteFile(dir + "/password", password);
  ChildProcess hasher;
  if (!hasher.Start({KIVRO_E2E_UPDATE_SERVICE, "--hash-password", "--cost", "min"}, {"PATH=/usr/bin:/bin"},
                    Streams(dir, dir + "/hash", dir + "/hash.err", dir + "/password")))
    return false;
  int code = -1;
  const bool hashed = hasher.WaitExit(Ms(10000), &code) && code == 0;
  // Removed before the outcome is looked at, so a hasher that fails or overruns its time leaves no
  // clear password behind either.
  std::remove((dir + "/password").c_str());
  if (!hashed) return false;
  // The hash is placed inside a line of the configuration, so its line end has to go.
  std::string hash = ReadFile(dir + "/hash");
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  if (hash.empty()) return false;
  // Position decides the group: account_lines land in [account demo], while config follows the
  // host's group. Lines in config without a header of their own therefore belong to
  // demo.kivro.test.
  WriteFile(dir + "/service.ini", "[account demo]\npassword_hash=" + hash + "\nallow_private=true\n" + account_lines +
                                      "\n[host demo.kivro.test]\naccount=demo\n" + config);
  const std::string ready = dir + "/ready";
  std::vector<std::string> command = {KIVRO_E2E_UPDATE_SERVICE,
                                      "--config",
                                      dir + "/service.ini",
                                      "--state",
                                      dir + "/state.ini",
                                      "--port",
                                      "80",
                                      "--port",
                                      "8245",
                                      "--ready-file",
                                      ready,
                                      "--log",
                                      dir + "/service.log"};
  // The launcher goes in front of the whole command, so it is the program that gets started and
  // the service is its argument. The hasher above runs without it.
  command.insert(command.begin(), launcher_.begin(), launcher_.end());
  command.insert(command.end(), args.begin(), args.end());
  if (!child_.Start(command, {"PATH=/usr/bin:/bin"}, Streams(dir, dir + "/service.out", dir + "/service.err")))
    return false;
  return WaitForFile(ready, child_, Ms(10000));
}

int ReferenceService::Stop() {
  // This makes a second call harmless, as when the destructor follows an explicit Stop.
  if (!child_.running()) return -1;
  child_.Signal(SIGTERM);
  int code = -1;
  if (!child_.WaitExit(Ms(5000), &code)) child_.Kill();
  return code;
}

std::string ReferenceService::Log() const { return ReadFile(box_.service() + "/service.log"); }
std::string ReferenceService::State() const { return ReadFile(box_.service() + "/state.ini"); }

// Lines are counted, not occurrences: a line that holds text twice adds one.
int ReferenceService::CountLog(const std::string &text) const {
  std::istringstream in(Log());
  std::string line;
  int count = 0;
  while (std::getline(in, line))
    if (line.find(text) != std::string::npos) ++count;
  return count;
}

FakeServiceProcess::~FakeServiceProcess() { Stop(); }

bool FakeServiceProcess::Start(const std::string &script, const std::vector<int> &ports) {
  const std::string dir = box_.service();
  // A ready file of an earlier run would say ready before this one listens.
  std::remove((dir + "/fake.ready").c_str());
  WriteFile(dir + "/fake.script", script);
  std::vector<std::string> argv = {KIVRO_E2E_FAKE_SERVICE, "--script", dir + "/fake.script", "--record",
                                   dir + "/fake.record",   "--ready",  dir + "/fake.ready"};
  // A port left out is not passed on at all; tests give {80} to have 8245 refuse connections.
  for (const int port : ports) {
    argv.push_back("--port");
    argv.push_back(std::to_string(port));
  }
  if (!child_.Start(argv, {"PATH=/usr/bin:/bin"}, Streams(dir, dir + "/fake.out", dir + "/fake.err"))) return false;
  return WaitForFile(dir + "/fake.ready", child_, Ms(10000));
}

int FakeServiceProcess::Stop() {
  if (!child_.running()) return -1;
  child_.Signal(SIGTERM);
  int code = -1;
  if (!child_.WaitExit(Ms(5000), &code)) child_.Kill();
  return code;
}

std::vector<FakeRequest> FakeServiceProcess::Requests() const {
  std::vector<FakeRequest> requests;
  // A record being appended may be cut at its end; what parses whole counts.
  std::string content = ReadFile(box_.service() + "/fake.record");
  // Each failed parse cuts the content at its last "request " and tries again. With two whole
  // records and half of a third, the first cut drops the third and the next parse takes two. The
  // content shrinks every round, so the loop ends, at worst with nothing left.
  while (!content.empty() && !ParseFakeRecords(content, &requests)) {
    const std::size_t last = content.rfind("request ");
    content.resize(last == std::string::npos ? 0 : last);
  }
  return requests;
}

// The record is read and parsed anew on each call. The '?' in the pattern means that only requests
// with a query count.
int FakeServiceProcess::UpdateRequests() const {
  int count = 0;
  for (const FakeRequest &r : Requests())
    if (r.bytes.find("/update.php?") != std::string::npos) ++count;
  return count;
}

// ---- Scans -----------------------------------------------------------------

std::vector<std::string> FilesHolding(const std::vector<std::string> &folders, const std::string &needle) {
  std::vector<std::string> found;
  for (const std::string &folder : folders) {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it); it.increment(error)) {
      // is_regular_file follows links, so a link to a file has to be excluded separately.
      if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
      const std::string bytes = ReadFile(it->path().string());
      const std::size_t at = bytes.find(needle);
      // A file is listed once, with the offset of its first match.
      if (at != std::string::npos) found.push_back(it->path().string() + " (offset " + std::to_string(at) + ")");
    }
  }
  return found;
}

// Lines are written unescaped, so each has to be a single line; one that begins with '[' would
// open another group.
std::string ProfileText(const std::vector<std::string> &lines) {
  std::string text = "[kivro]\n";
  for (const std::string &line : lines) text += line + "\n";
  return text;
}

// The password stands in clear here, as a user would type it into the profile. Hostname and Domain
// together form kDemoName, so a change to one side has to be made to the other.
std::vector<std::string> CustomProviderLines(const std::string &ca_file) {
  return {"Provider=custom",
          "Server=localhost",
          "CaFile=" + ca_file,
          "Login=demo",
          std::string("Password=") + kDemoPassword,
          "Hostname=demo",
          "Domain=kivro.test"};
}
