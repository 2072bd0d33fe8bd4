// SPDX-License-Identifier: GPL-2.0-or-later
// A user profile of the test's own: a temporary folder, KIVRO_PROFILE naming
// user.ini in it, and the profile's cache dropped when the object is made and
// when it goes, so no test reads what another one left.
#pragma once

#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

class TempProfile {
 public:
  explicit TempProfile(const std::string &prefix = "kivro-profile");
  ~TempProfile();
  TempProfile(const TempProfile &) = delete;
  TempProfile &operator=(const TempProfile &) = delete;

  /// The folder that holds the profile.
  const std::string &folder() const { return folder_.path(); }
  /// The profile file, $KIVRO_PROFILE.
  const std::string &path() const { return path_; }
  /// Writes text as the profile an earlier run or the user left, and drops
  /// the cache so that the next query reads it.
  void Seed(const std::string &text) const;

 private:
  TempFolder folder_;
  std::string path_;
  ScopedEnv variable_;
};
