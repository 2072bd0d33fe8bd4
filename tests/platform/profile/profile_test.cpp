#include "platform/profile/profile.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void WriteFile(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

std::vector<std::string> FolderEntries(const std::string &folder) {
  std::vector<std::string> names;
  if (DIR *dir = opendir(folder.c_str())) {
    while (dirent *e = readdir(dir)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
        names.emplace_back(e->d_name);
      }
    }
    closedir(dir);
  }
  return names;
}

void RemoveTree(const std::string &path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    for (const std::string &name : FolderEntries(path)) RemoveTree(path + "/" + name);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// A private folder per test with KIVRO_PROFILE pointing into it.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kivro-profile-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
    path_ = folder_ + "/user.ini";
    setenv("KIVRO_PROFILE", path_.c_str(), 1);
    PrfResetForTesting();
  }
  void TearDown() override {
    PrfResetForTesting();
    unsetenv("KIVRO_PROFILE");
    RemoveTree(folder_);
  }
  // Reads the file again, as the next start would.
  static void Restart() { PrfResetForTesting(); }
  static std::string Query(const char *app, const char *key, const char *def = "<default>",
                           ULONG size = 256) {
    char buffer[256];
    PrfQueryProfileString(HINI_USERPROFILE, app, key, def, buffer, size);
    return buffer;
  }

  std::string folder_;
  std::string path_;
};

TEST_F(ProfileTest, missing_file_gives_the_defaults) {
  char buffer[16];
  EXPECT_EQ(PrfQueryProfileString(HINI_USERPROFILE, "kivro", "Login", "abc", buffer, sizeof buffer),
            4u);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(PrfQueryProfileString(HINI_USERPROFILE, "kivro", "Login", nullptr, buffer, sizeof buffer),
            1u);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(PrfQueryProfileInt(HINI_USERPROFILE, "kivro", "X", 100), 100);
  ULONG size = 0;
  EXPECT_FALSE(PrfQueryProfileSize(HINI_USERPROFILE, "kivro", "Login", &size));
  EXPECT_EQ(std::string(ProfilePath()), path_);
  EXPECT_TRUE(FolderEntries(folder_).empty());  // reading creates nothing
}

TEST_F(ProfileTest, texts_survive_a_restart_exactly) {
  const char *values[] = {
      "plain",     "a=b ; #c", "[not a group]", "  leading and trailing  ",
      "line\nbreak\ttab", "back\\slash", "Gr\u00fc\u00dfe", "",
  };
  for (const char *value : values) {
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", value)) << value;
    Restart();
    EXPECT_EQ(Query("kivro", "Login"), value);
    ULONG size = 0;
    ASSERT_TRUE(PrfQueryProfileSize(HINI_USERPROFILE, "kivro", "Login", &size));
    EXPECT_EQ(size, std::strlen(value) + 1);
  }
}

TEST_F(ProfileTest, applications_keep_their_own_keys) {
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "sTime", "k"));
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "PM_National", "sTime", "."));
  Restart();
  EXPECT_EQ(Query("kivro", "sTime"), "k");
  EXPECT_EQ(Query("PM_National", "sTime"), ".");
  EXPECT_EQ(Query("other", "sTime"), "<default>");
}

TEST_F(ProfileTest, reads_are_cut_to_the_buffer_at_whole_characters) {
  struct Case {
    const char *stored;
    ULONG size;
    const char *expected;
    ULONG returned;  // bytes copied with the zero
  };
  const Case cases[] = {
      {"abcdef", 5, "abcd", 5},
      {"abcdef", 7, "abcdef", 7},
      {"abcdef", 1, "", 1},
      {"a\xc3\xa9", 3, "a", 2},                  // é does not fit whole
      {"\xe2\x82\xac\xe2\x82\xac", 5, "\xe2\x82\xac", 4},  // €€ in 4 bytes: one €
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Text", c.stored));
    char buffer[16];
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(PrfQueryProfileString(HINI_USERPROFILE, "kivro", "Text", "", buffer, c.size),
              c.returned);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(buffer[c.size], 'X');  // nothing beyond the buffer's size
  }
}

TEST_F(ProfileTest, default_may_be_the_buffer_itself) {
  char field[2] = ":";
  PrfQueryProfileString(HINI_USERPROFILE, "PM_National", "sTime", field, field, sizeof field);
  EXPECT_STREQ(field, ":");
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "PM_National", "sTime", "::"));
  PrfQueryProfileString(HINI_USERPROFILE, "PM_National", "sTime", field, field, sizeof field);
  EXPECT_STREQ(field, ":");
}

TEST_F(ProfileTest, integers_read_as_atoi_reads_them) {
  struct Case {
    const char *stored;
    LONG expected;
  };
  const Case cases[] = {
      {"42", 42},         {"  42abc", 42},      {"-17", -17},
      {"+5", 5},          {"abc", 0},           {"", 0},
      {"2147483647", 2147483647}, {"99999999999", 2147483647},
      {"-2147483648", -2147483647 - 1}, {"-99999999999", -2147483647 - 1},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "X", c.stored));
    EXPECT_EQ(PrfQueryProfileInt(HINI_USERPROFILE, "kivro", "X", 100), c.expected) << c.stored;
  }
}

TEST_F(ProfileTest, deleting_keys_and_applications) {
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Group", "g"));
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "l"));
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "other", "Login", "o"));
  EXPECT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "kivro", "Group", nullptr, 0));
  Restart();
  EXPECT_EQ(Query("kivro", "Group"), "<default>");
  EXPECT_EQ(Query("kivro", "Login"), "l");

  char data[] = "d";
  EXPECT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "kivro", "Login", data, 0));
  EXPECT_EQ(Query("kivro", "Login"), "<default>");
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "l"));
  EXPECT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", nullptr));
  EXPECT_EQ(Query("kivro", "Login"), "<default>");
  EXPECT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", nullptr));  // already gone

  EXPECT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "other", nullptr, nullptr));
  Restart();
  EXPECT_EQ(Query("other", "Login"), "<default>");
}

TEST_F(ProfileTest, a_key_written_twice_counts_once_and_a_deletion_removes_it) {
  // A file edited by hand: the last copy is the one read; once deleted, no
  // earlier copy comes back at the next start.
  {
    std::FILE *f = std::fopen(path_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("[kivro]\nPassword=first\nLogin=l\nPassword=second\nGroup=a\nGroup=b\n", f);
    std::fclose(f);
  }
  Restart();
  EXPECT_EQ(Query("kivro", "Password"), "second");
  EXPECT_EQ(Query("kivro", "Group"), "b");
  EXPECT_EQ(Query("kivro", "Login"), "l");
  EXPECT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "kivro", "Password", nullptr, 0));
  EXPECT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "kivro", "Group", nullptr, 0));
  Restart();
  EXPECT_EQ(Query("kivro", "Password"), "<default>");
  EXPECT_EQ(Query("kivro", "Group"), "<default>");
  EXPECT_EQ(Query("kivro", "Login"), "l");
  std::FILE *f = std::fopen(path_.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char content[512] = {};
  const std::size_t n = std::fread(content, 1, sizeof content - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(content, n).find("Password"), std::string::npos) << content;
}

TEST_F(ProfileTest, data_writes_take_texts_only) {
  char text[] = "hello";  // with its zero
  EXPECT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "kivro", "D", text, sizeof text));
  EXPECT_EQ(Query("kivro", "D"), "hello");
  EXPECT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "kivro", "D", text, 3));
  EXPECT_EQ(Query("kivro", "D"), "hel");
  char binary[] = {'a', '\0', 'b'};
  EXPECT_FALSE(PrfWriteProfileData(HINI_USERPROFILE, "kivro", "D", binary, sizeof binary));
  char not_utf8[] = "\xff\xfe";
  EXPECT_FALSE(PrfWriteProfileData(HINI_USERPROFILE, "kivro", "D", not_utf8, 2));
  EXPECT_EQ(Query("kivro", "D"), "hel");
}

TEST_F(ProfileTest, names_the_file_cannot_hold_and_other_profiles_are_refused) {
  EXPECT_FALSE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "a=b", "v"));
  EXPECT_FALSE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "line\nbreak", "v"));
  EXPECT_FALSE(PrfWriteProfileString(HINI_USERPROFILE, "ki]vro", "Key", "v"));
  EXPECT_FALSE(PrfWriteProfileString(HINI_USERPROFILE, "", "Key", "v"));
  EXPECT_FALSE(PrfWriteProfileString(12345, "kivro", "Key", "v"));
  EXPECT_EQ(PrfQueryProfileInt(12345, "kivro", "Key", 9), 9);
  EXPECT_TRUE(PrfWriteProfileString(HINI_PROFILE, "kivro", "Key", "v"));
  EXPECT_EQ(Query("kivro", "Key"), "v");
}

TEST_F(ProfileTest, a_value_that_is_not_utf8_reads_as_missing) {
  WriteFile(path_, "[kivro]\nLogin=\xff\xfe\nX=\xff\n");
  EXPECT_EQ(Query("kivro", "Login"), "<default>");
  EXPECT_EQ(PrfQueryProfileInt(HINI_USERPROFILE, "kivro", "X", 100), 100);
}

TEST_F(ProfileTest, writes_are_atomic_with_mode_0600_and_leave_no_temporary_file) {
  WriteFile(path_, "# kept comment\n[kivro]\nLogin=old\n");
  chmod(path_.c_str(), 0644);
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "new"));
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"user.ini"});
  const std::string text = ReadFile(path_);
  EXPECT_NE(text.find("# kept comment"), std::string::npos) << text;
  EXPECT_NE(text.find("Login=new"), std::string::npos) << text;
}

TEST_F(ProfileTest, default_locations_and_their_folders_are_made_0700) {
  unsetenv("KIVRO_PROFILE");
  const char *old_home = std::getenv("HOME");
  const std::string saved_home = old_home ? old_home : "";
  const char *old_config = std::getenv("XDG_CONFIG_HOME");
  const std::string saved_config = old_config ? old_config : "";
  struct Case {
    const char *config;  // XDG_CONFIG_HOME, nullptr unset
    std::string expected;
  };
  const Case cases[] = {
      {"/xdg", "/xdg/kivro/user.ini"},
      {nullptr, "/home/.config/kivro/user.ini"},
      {"relative", "/home/.config/kivro/user.ini"},  // not an absolute path: ignored
  };
  setenv("HOME", (folder_ + "/home").c_str(), 1);
  for (const Case &c : cases) {
    if (c.config) {
      const std::string value = c.config[0] == '/' ? folder_ + c.config : c.config;
      setenv("XDG_CONFIG_HOME", value.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    PrfResetForTesting();
    const std::string expected = folder_ + c.expected;
    EXPECT_EQ(std::string(ProfilePath()), expected);
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "x"));
    const std::string kivro_folder = expected.substr(0, expected.rfind('/'));
    struct stat st {};
    ASSERT_EQ(stat(kivro_folder.c_str(), &st), 0) << kivro_folder;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << kivro_folder;
  }
  if (old_home) setenv("HOME", saved_home.c_str(), 1); else unsetenv("HOME");
  if (old_config) setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

TEST_F(ProfileTest, corrupt_file_is_moved_aside_reported_and_never_overwritten) {
  const std::string garbage = "this is not a key file\n\x01\x02 Login=secret\n";
  std::vector<std::string> asides;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    WriteFile(path_, garbage + std::to_string(round));
    Restart();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Query("kivro", "Login"), "<default>");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot be parsed"), std::string::npos) << said;
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "fresh"));
    for (const std::string &name : FolderEntries(folder_)) {
      if (name.rfind("user.ini.corrupt-", 0) == 0 &&
          std::find(asides.begin(), asides.end(), name) == asides.end()) {
        asides.push_back(name);
        EXPECT_NE(said.find(folder_ + "/" + name), std::string::npos) << said;
      }
    }
    ASSERT_EQ(asides.size(), static_cast<size_t>(round + 1));
  }
  // Both corrupt files are kept whole, even when moved aside within one second.
  EXPECT_EQ(ReadFile(folder_ + "/" + asides[0]), garbage + "0");
  EXPECT_EQ(ReadFile(folder_ + "/" + asides[1]), garbage + "1");
  Restart();
  EXPECT_EQ(Query("kivro", "Login"), "fresh");
}

// The file's own bytes that a message quotes (a line that cannot be parsed, a
// repeated key) carry their control characters to standard error as escapes.
TEST_F(ProfileTest, messages_quoting_the_file_show_its_controls_escaped) {
  struct Case {
    const char *label;
    std::string file;
    std::string shown;
  } cases[] = {
      {"line_that_cannot_be_parsed", "[kivro]\n\x1b[2J\x1b]0;owned\x07\n", "line “\\x1b[2J\\x1b]0;owned\\x07”"},
      {"repeated_key", "[kivro]\nLo\x1bgin=a\nLo\x1bgin=b\n", "key Lo\\x1bgin more than once"},
      {"invalid_key_name", "[kivro]\nLog\x1b[8min=a\n", "Log\\x1b[8min"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(path_, c.file);
    Restart();
    testing::internal::CaptureStderr();
    Query("kivro", "Login");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.shown), std::string::npos) << said;
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
    EXPECT_EQ(said.find('\x07'), std::string::npos) << said;
  }
}

TEST_F(ProfileTest, planted_symbolic_link_is_neither_followed_nor_written) {
  const std::string target = folder_ + "/elsewhere.ini";
  const std::string original = "[kivro]\nLogin=victim\n";
  WriteFile(target, original);
  ASSERT_EQ(symlink(target.c_str(), path_.c_str()), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Query("kivro", "Login"), "<default>");
  EXPECT_FALSE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "attacker"));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("symbolic link"), std::string::npos) << said;
  EXPECT_EQ(ReadFile(target), original);
  struct stat st {};
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(ProfileTest, symbolic_link_planted_after_the_start_is_not_written_through) {
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "mine"));
  const std::string target = folder_ + "/elsewhere.ini";
  WriteFile(target, "untouched\n");
  ASSERT_EQ(unlink(path_.c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), path_.c_str()), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "again"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadFile(target), "untouched\n");
  struct stat st {};
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
