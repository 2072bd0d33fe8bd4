// SPDX-License-Identifier: GPL-2.0-or-later
// A scratch folder for one test, removed with everything in it when the
// object goes.
#pragma once

#include <string>

class TempFolder {
 public:
  /// Creates a fresh folder named prefix.XXXXXX under $TMPDIR (when it is an
  /// absolute path) or /tmp; under base instead when one is given. Throws
  /// when no folder can be made, which fails the test that wanted it.
  explicit TempFolder(const std::string &prefix = "kivro-test", const std::string &base = "");
  ~TempFolder();
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;

  const std::string &path() const { return path_; }
  /// The path of name inside the folder.
  std::string File(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};
