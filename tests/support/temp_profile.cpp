// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/temp_profile.h"

#include "platform/profile/profile.h"
#include "tests/support/test_files.h"

TempProfile::TempProfile(const std::string &prefix)
    : folder_(prefix), path_(folder_.File("user.ini")), variable_("KIVRO_PROFILE", path_.c_str()) {
  // The members are built first, so KIVRO_PROFILE already names the new file when the cache is
  // dropped.
  PrfResetForTesting();
}

// Runs before the variable is restored and the folder removed.
TempProfile::~TempProfile() { PrfResetForTesting(); }

void TempProfile::Seed(const std::string &text) const {
  WriteFile(path_, text);
  PrfResetForTesting();
}
