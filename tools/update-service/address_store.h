// SPDX-License-Identifier: GPL-2.0-or-later
// The address each host points at, kept in a key file of its own
// ([hosts] name=address for the A record, [hosts6] for the AAAA record) so
// "changed" and "already set" survive a restart.
#pragma once

#include <map>
#include <string>

class AddressStore {
 public:
  /// Reads path; a missing file is an empty store. False, with error filled,
  /// for a file that cannot be read or parsed: it is then never overwritten.
  bool Load(const std::string &path, std::string &error);

  /// The address of host, empty when it has none yet.
  std::string Get(const std::string &host) const;

  /// The IPv6 address of host, empty when it has none yet.
  std::string Get6(const std::string &host) const;

  /// Sets several hosts at once (IPv4 addresses in updates, IPv6 ones in
  /// updates6) and writes the file atomically. When the write fails nothing
  /// changes, in memory or on disk, and error says why.
  bool Set(const std::map<std::string, std::string> &updates, std::string &error,
           const std::map<std::string, std::string> &updates6 = {});

 private:
  std::string path_;
  std::map<std::string, std::string> addresses_;
  std::map<std::string, std::string> addresses6_;
};
