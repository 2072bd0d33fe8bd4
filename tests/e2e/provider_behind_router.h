// SPDX-License-Identifier: GPL-2.0-or-later
// A provider where a real one stands: in a network namespace of its own,
// behind a router, so that its pages see the program's global source
// addresses and not the loopback. A veth pair joins the test's namespace to
// the provider's:
//
//   the test's namespace (the program)     the provider's namespace
//   lan0  192.0.2.10/24                    lan1  192.0.2.1/24 (the router)
//         2001:db8:1::10/64                      fe80::1, 2001:db8:1::1/64
//   default via 192.0.2.1, fe80::1         lo    198.51.100.1, 2001:db8:ff::1
//                                          default dev lan1 (back to lan0)
//
// The provider's addresses are those of provider.kivro.test in the hosts file
// of tests/netns/in-netns. Every address is usable at once (no duplicate
// detection), and lan0 promotes a secondary IPv4 address when the primary
// goes, so a test can swap the program's addresses in one burst.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"

inline constexpr char kProviderHost[] = "provider.kivro.test";
inline constexpr char kProviderV4[] = "198.51.100.1";
inline constexpr char kProviderV6[] = "2001:db8:ff::1";
/// The program's addresses on lan0 at first.
inline constexpr char kProgramV4[] = "192.0.2.10";
inline constexpr char kProgramV6[] = "2001:db8:1::10";

class ProviderBehindRouter {
 public:
  /// Makes the provider's namespace, the link and the addresses and routes of
  /// both ends; ok() tells whether all of it worked.
  ProviderBehindRouter();
  /// Removes the link; the namespace ends with the last process in it.
  ~ProviderBehindRouter();
  ProviderBehindRouter(const ProviderBehindRouter &) = delete;
  ProviderBehindRouter &operator=(const ProviderBehindRouter &) = delete;

  bool ok() const { return error_.empty(); }
  /// What failed while setting up, for the test's message.
  const std::string &error() const { return error_; }
  /// The words in front of a command line that run it in the provider's
  /// namespace (a program given by its full path).
  std::vector<std::string> Launcher() const;
  /// The reference service's options that make it listen on the provider's
  /// addresses.
  std::vector<std::string> ListenArguments() const;

 private:
  /// Runs ip commands (one a line, as ip -batch reads them) here or in the
  /// provider's namespace; false, noted in error_, when one fails.
  bool Ip(const std::string &commands, bool in_provider);
  bool Sysctl(const std::string &setting);

  ChildProcess holder_;  // the process that keeps the provider's namespace
  std::string error_;
};
