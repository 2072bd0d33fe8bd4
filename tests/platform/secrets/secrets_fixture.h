// Shared fixture of the password store tests: a private, temporary HOME and
// XDG_DATA_HOME per test, the environment put back afterwards, and small
// file helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

/// Bytes of the file at path (empty when it cannot be read).
std::string ReadBytes(const std::string &path);
void WriteBytes(const std::string &path, const std::string &bytes);
/// Every regular file below folder, recursively.
std::vector<std::string> FilesBelow(const std::string &folder);
/// Permission bits of path (lstat), or -1.
int ModeOf(const std::string &path);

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
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};
