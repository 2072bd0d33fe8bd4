// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/secrets/secret_text.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

// Makes the path absolute against the working directory, then resolves just its folder with
// realpath, so the profile file itself need not exist to get a key.
std::string ProfileRecordKey(const char *profile_path) {
  std::string path = profile_path;
  if (path.empty()) return path;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) path = std::string(cwd) + "/" + path;
  }
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved) == nullptr) return path;
  const std::string base(resolved);
  // The root already ends in a slash: "/" and "a" give "/a", not "//a".
  return base == "/" ? "/" + name : base + "/" + name;
}
