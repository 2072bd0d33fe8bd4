#include "tests/platform/secrets/secrets_fixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/secrets/password_store.h"

std::string ReadBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> FilesBelow(const std::string &folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error)) files.push_back(it->path().string());
  }
  return files;
}

int ModeOf(const std::string &path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

void SecretsTest::SetUp() {
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/kivro-secrets-test.XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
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
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second.first) {
      setenv(it->first.c_str(), it->second.second.c_str(), 1);
    } else {
      unsetenv(it->first.c_str());
    }
  }
  saved_.clear();
  std::error_code error;
  std::filesystem::remove_all(root_, error);
}

void SecretsTest::SetEnv(const char *name, const char *value) {
  const char *old = std::getenv(name);
  saved_.push_back({name, {old != nullptr, old != nullptr ? old : ""}});
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

std::string SecretsTest::OnlyRecord() const {
  std::vector<std::string> records;
  for (const std::string &file : FilesBelow(StoreFolder())) {
    if (file.size() > 7 && file.compare(file.size() - 7, 7, ".secret") == 0) records.push_back(file);
  }
  EXPECT_EQ(records.size(), 1u);
  return records.empty() ? std::string() : records.front();
}
