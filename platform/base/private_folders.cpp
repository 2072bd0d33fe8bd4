// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/private_folders.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

// Makes one folder; one that is there already counts as made.
bool MakeFolder(const std::string &folder) {
  if (mkdir(folder.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

}  // namespace

bool MakePrivateFolders(const std::string &folder, std::string *failed) {
  // Each prefix that ends before a slash, then the whole path; the root and
  // the empty prefix of a leading slash need no making.
  for (std::size_t end = 1; end <= folder.size(); ++end) {
    if (end != folder.size() && folder[end] != '/') continue;
    if (folder[end - 1] == '/') continue;
    const std::string part = folder.substr(0, end);
    if (MakeFolder(part)) continue;
    if (failed != nullptr) *failed = part;
    return false;
  }
  return true;
}
