// SPDX-License-Identifier: GPL-2.0-or-later
// Shared fixture of the password store tests: a private, temporary HOME and
// XDG_DATA_HOME per test, the environment put back afterwards, and a
// listing of the files below a folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

/// Every regular file below folder, recursively.
std::vector<std::string> FilesBelow(const std::string &folder);

class SecretsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Sets (value non-null) or removes an environment variable until the end
  /// of the test.
  void SetEnv(const char *name, const char *value);

  /// $XDG_DATA_HOME/kivro of this test.
  std::string StoreFolder() const { return data_home_ + "/kivro"; }
  /// The one record file of the store folder (fails the test otherwise).
  std::string OnlyRecord() const;

  std::string root_;       // the test's temporary folder
  std::string home_;       // $HOME
  std::string data_home_;  // $XDG_DATA_HOME

 private:
  std::unique_ptr<TempFolder> folder_;
  std::vector<std::unique_ptr<ScopedEnv>> variables_;
};
