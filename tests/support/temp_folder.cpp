// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

std::string DefaultBase() {
  const char *tmp = std::getenv("TMPDIR");
  // A relative TMPDIR is passed over, since its meaning would change with the working directory.
  return tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
}

}  // namespace

TempFolder::TempFolder(const std::string &prefix, const std::string &base) {
  std::string pattern = (base.empty() ? DefaultBase() : base) + "/" + prefix + ".XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create " + pattern);
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error code remove_all reports failures without throwing from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}
