// SPDX-License-Identifier: GPL-2.0-or-later
// The hosts file of the test's own network namespace, which tests/netns/in-netns
// binds over /etc/hosts: a test adds lines to it and the file is put back as
// it was at the end. Outside that namespace the machine's hosts file is never
// touched: Available() says so, and the test skips.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

class TestHostsFile {
 public:
  /// True inside the test's namespace, where the hosts file is the test's own.
  static bool Available() {
    const char *inside = std::getenv("KIVRO_IN_NETNS");
    return inside != nullptr && std::strcmp(inside, "1") == 0;
  }

  TestHostsFile() {
    std::ifstream in(kPath);
    std::ostringstream text;
    text << in.rdbuf();
    saved_ = text.str();
  }
  ~TestHostsFile() {
    if (changed_) Write(saved_);
  }
  TestHostsFile(const TestHostsFile &) = delete;
  TestHostsFile &operator=(const TestHostsFile &) = delete;

  /// The file as it was, with lines (each ended by LF) behind it.
  /// REQUIRES: Available().
  void Set(const std::string &lines) {
    changed_ = true;
    Write(saved_ + lines);
  }

 private:
  static constexpr const char *kPath = "/etc/hosts";
  // Rewritten in place: the bind mount keeps showing the same file.
  static void Write(const std::string &text) { std::ofstream(kPath, std::ios::trunc) << text; }

  std::string saved_;
  bool changed_ = false;
};
