// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/platform/secrets/secrets_fixture.h"

#include <filesystem>

#include "platform/secrets/password_store.h"

// Gives a test its own folder tree and environment, and finds the record files below it. SetUp
// makes the temporary folder first because the paths and variables come from it. TearDown drops
// the store, puts the variables back and removes the folder last.
std::vector<std::string> FilesBelow(const std::string &folder) {
  std::vector<std::string> files;
  std::error_code error;
  // With an error_code the walk does not throw: a folder that does not exist gives an end
  // iterator, and so an empty list.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error)) files.push_back(it->path().string());
  }
  return files;
}

void SecretsTest::SetUp() {
  folder_ = std::make_unique<TempFolder>("kivro-secrets-test");
  root_ = folder_->path();
  home_ = root_ + "/home";
  data_home_ = home_ + "/.local/share";
  std::filesystem::create_directories(home_);
  SetEnv("HOME", home_.c_str());
  SetEnv("XDG_DATA_HOME", data_home_.c_str());
  SetEnv("KIVRO_SECRETS", nullptr);
  SetPasswordStore(nullptr);
}

void SecretsTest::TearDown() {
  SetPasswordStore(nullptr);
  // The latest first, so that a variable set twice gets its first value back.
  while (!variables_.empty()) variables_.pop_back();
  folder_.reset();
}

void SecretsTest::SetEnv(const char *name, const char *value) {
  variables_.push_back(std::make_unique<ScopedEnv>(name, value));
}

std::string SecretsTest::OnlyRecord() const {
  std::vector<std::string> records;
  for (const std::string &file : FilesBelow(StoreFolder())) {
    // The size is tested first so that the subtraction cannot wrap on a path shorter than the 7
    // characters of the suffix.
    if (file.size() > 7 && file.compare(file.size() - 7, 7, ".secret") == 0) records.push_back(file);
  }
  EXPECT_EQ(records.size(), 1u);
  return records.empty() ? std::string() : records.front();
}
