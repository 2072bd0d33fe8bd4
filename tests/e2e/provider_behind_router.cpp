// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/e2e/provider_behind_router.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace {

using Ms = std::chrono::milliseconds;

constexpr char kIp[] = "/usr/sbin/ip";

// The link's target, of the form net:[inode], names the namespace, so two processes share one
// exactly when their strings are equal. A link that cannot be read gives an empty string, not an
// exception.
std::string NetNamespace(const std::string &pid) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + pid + "/ns/net", error).string();
}

// The router's end of the link and the provider's own addresses. The
// provider sends everything back over the link: the program's addresses may
// move to any prefix.
std::string ProviderSide() {
  // ip runs these lines in order: lan1 has to be up before the default routes, as the kernel
  // refuses a route over a device that is down.
  return std::string("link set lo up\n") +
         "address add 192.0.2.1/24 dev lan1\n"
         "address add fe80::1/64 dev lan1 nodad\n"
         "address add 2001:db8:1::1/64 dev lan1 nodad\n"
         "address add " +
         kProviderV4 + "/32 dev lo\n" + "address add " + kProviderV6 +
         "/128 dev lo nodad\n"
         "link set lan1 up\n"
         "route add default dev lan1\n"
         "route add ::/0 dev lan1\n";
}

// The program's end: its addresses and the default routes through the router.
std::string ProgramSide() {
  return std::string("address add ") + kProgramV4 + "/24 dev lan0\n" + "address add " + kProgramV6 +
         "/64 dev lan0 nodad\n"
         "link set lan0 up\n"
         "route add default via 192.0.2.1 dev lan0\n"
         "route add ::/0 via fe80::1 dev lan0\n";
}

}  // namespace

ProviderBehindRouter::ProviderBehindRouter() {
  // A link of an earlier run that ended without its tear-down.
  Ip("link del lan0", false);
  // With no link left over, the deletion fails and Ip() notes it; cleared here, or ok() would be
  // false after a clean start.
  error_.clear();
  if (!Ip("link add lan0 type veth peer name lan1", false)) return;
  if (!holder_.Start({"/usr/bin/unshare", "-n", "/usr/bin/sleep", "infinity"}, {"PATH=/usr/bin:/bin"},
                     ChildFiles{.out = "/dev/null"})) {
    error_ = "cannot start unshare -n";
    return;
  }
  const std::string pid = std::to_string(holder_.pid());
  const std::string own = NetNamespace("self");
  // The process shares the test's namespace until unshare has made the new one, so a readable link
  // is not enough: it must also differ from ours. unshare then becomes sleep under the same pid,
  // which stays valid for nsenter.
  if (!holder_.WaitWhileRunning(
          [&] {
            const std::string theirs = NetNamespace(pid);
            return !theirs.empty() && theirs != own;
          },
          Ms(10000))) {
    error_ = "unshare -n made no network namespace";
    return;
  }
  // Usable addresses at once on lan0, and its secondary IPv4 address kept
  // when the primary one goes.
  if (!Sysctl("ipv6/conf/lan0/accept_dad=0") || !Sysctl("ipv4/conf/lan0/promote_secondaries=1")) return;
  // Moved before ProviderSide() runs, since a device loses its addresses when it changes
  // namespace.
  if (!Ip("link set lan1 netns " + pid, false)) return;
  if (!Ip(ProviderSide(), true)) return;
  // The result needs no check: a failure is already in error_, which ok() reads.
  Ip(ProgramSide(), false);
}

ProviderBehindRouter::~ProviderBehindRouter() {
  // Deleting one end of a veth pair removes the other too, even from another namespace.
  Ip("link del lan0", false);
  holder_.Kill();
}

std::vector<std::string> ProviderBehindRouter::Launcher() const {
  // The "--" keeps nsenter from taking the options of the command that follows as its own.
  return {"/usr/bin/nsenter", "-t", std::to_string(holder_.pid()), "-n", "--"};
}

std::vector<std::string> ProviderBehindRouter::ListenArguments() const {
  return {"--listen", kProviderV4, "--listen", kProviderV6};
}

bool ProviderBehindRouter::Ip(const std::string &commands, bool in_provider) {
  TempFolder files("kivro-router");
  WriteFile(files.File("commands"), commands + "\n");
  std::vector<std::string> argv = in_provider ? Launcher() : std::vector<std::string>{};
  argv.insert(argv.end(), {kIp, "-batch", "-"});
  ChildProcess ip;
  // Stays -1 in the message when ip could not be started.
  int code = -1;
  if (!ip.Start(argv, {"PATH=/usr/sbin:/usr/bin:/bin"},
                ChildFiles{.in = files.File("commands"), .out = files.File("out")}) ||
      !ip.WaitExit(Ms(10000), &code) || code != 0) {
    error_ += "ip -batch failed" + std::string(in_provider ? " in the provider's namespace" : "") + " (" +
              std::to_string(code) + "):\n" + commands + ReadFile(files.File("out"));
    return false;
  }
  return true;
}

// "ipv6/conf/lan0/accept_dad=0" writes 0 to /proc/sys/net/ipv6/conf/lan0/accept_dad.
bool ProviderBehindRouter::Sysctl(const std::string &setting) {
  const std::size_t eq = setting.find('=');
  std::ofstream out("/proc/sys/net/" + setting.substr(0, eq));
  out << setting.substr(eq + 1) << "\n";
  // The buffered text reaches the kernel at the latest here, so a refused value shows in the
  // stream's state only after the close.
  out.close();
  if (!out) error_ = "cannot set net." + setting;
  return static_cast<bool>(out);
}
