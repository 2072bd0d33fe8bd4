// The address each host points at, kept in a key file of its own
// ([hosts] name=address) so "changed" and "already set" survive a restart.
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

  /// Sets several hosts at once and writes the file atomically. When the write
  /// fails nothing changes, in memory or on disk, and error says why.
  bool Set(const std::map<std::string, std::string> &updates, std::string &error);

 private:
  std::string path_;
  std::map<std::string, std::string> addresses_;
};
