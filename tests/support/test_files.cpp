// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/test_files.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

// Helpers for tests that handle small files whole, in binary mode so that bytes pass through
// unchanged.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string &path, const std::string &contents, int mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
  }
  // Runs once the block above has closed the stream; chmod gives the exact bits, whatever the
  // umask or an existing file's mode.
  chmod(path.c_str(), static_cast<mode_t>(mode));
}

int ModeOf(const std::string &path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

std::size_t CountOf(const std::string &text, const std::string &needle) {
  std::size_t count = 0;
  // Steps by one, so "aa" occurs twice in "aaa".
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}
