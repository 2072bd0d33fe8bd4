// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/profile/profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <linux/capability.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/profile/profile_file.h"
#include "platform/profile/stored_value.h"
#include "tests/support/capabilities.h"
#include "tests/support/folder_watch.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_profile.h"
#include "tests/support/test_files.h"

namespace {

// Tests the profile store through its Prf calls, against real files in a folder of the test's own.
// A typical test puts a file in place or writes a value, calls Restart to drop what is held in
// memory, and then queries, so that the answer must come from disk. Loading happens at the first
// call that needs the profile, not in Restart, which is why standard error is captured before that
// first query. Folder listings then show whether temporary files or moved-aside copies were left.
// This helper returns names in no particular order, so callers that compare several sort them
// first, and a folder that cannot be opened yields an empty list.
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

// A private folder per test with KIVRO_PROFILE pointing into it.
class ProfileTest : public ::testing::Test {
 protected:
  // Reads the file again, as the next start would.
  static void Restart() { PrfResetForTesting(); }
  // The default text stands for an absent key, so a test can tell "not there" from a stored value.
  // A size above 256 would claim more room than the local buffer has.
  static std::string Query(const char *app, const char *key, const char *def = "<default>", ULONG size = 256) {
    char buffer[256];
    PrfQueryProfileString(HINI_USERPROFILE, app, key, def, buffer, size);
    return buffer;
  }

  // Must stay the first member: the two references below are bound to its contents, and members
  // are initialised in the order of declaration.
  TempProfile profile_;
  const std::string &folder_ = profile_.folder();
  const std::string &path_ = profile_.path();
};

TEST_F(ProfileTest, missing_file_gives_the_defaults) {
  char buffer[16];
  // The returned count includes the terminating zero: 3 letters and the zero make 4. A null
  // default counts as an empty text and returns 1.
  EXPECT_EQ(PrfQueryProfileString(HINI_USERPROFILE, "kivro", "Login", "abc", buffer, sizeof buffer), 4u);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(PrfQueryProfileString(HINI_USERPROFILE, "kivro", "Login", nullptr, buffer, sizeof buffer), 1u);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(PrfQueryProfileInt(HINI_USERPROFILE, "kivro", "X", 100), 100);
  ULONG size = 0;
  EXPECT_FALSE(PrfQueryProfileSize(HINI_USERPROFILE, "kivro", "Login", &size));
  EXPECT_EQ(std::string(ProfilePath()), path_);
  EXPECT_TRUE(FolderEntries(folder_).empty());  // reading creates nothing
}

TEST_F(ProfileTest, texts_survive_a_restart_exactly) {
  // Texts that a line-based key file would lose or misread if written raw: separators and comment
  // signs, group brackets, outer blanks, line breaks, tabs and backslashes.
  const char *values[] = {
      "plain",           "a=b ; #c", "[not a group]", "  leading and trailing  ", "line\nbreak\ttab", "back\\slash",
      "Gr\u00fc\u00dfe", "",
  };
  for (const char *value : values) {
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", value)) << value;
    // Without the restart the query could be answered from memory, and a fault in how the value is
    // written or parsed would not show.
    Restart();
    EXPECT_EQ(Query("kivro", "Login"), value);
    ULONG size = 0;
    ASSERT_TRUE(PrfQueryProfileSize(HINI_USERPROFILE, "kivro", "Login", &size));
    // The reported size includes the zero: "plain" has 5 bytes and reports 6.
    EXPECT_EQ(size, std::strlen(value) + 1);
  }
}

TEST_F(ProfileTest, applications_keep_their_own_keys) {
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "sTime", "k"));
  // The same key name under a second application must not replace the first one's value.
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
  // The size counts the zero too. In the fourth case, size 3 leaves 2 bytes for text; "a" takes
  // one and é needs two, so é is dropped whole and 2 is returned. In the last, 4 bytes hold one
  // 3-byte € and the remaining byte stays unused.
  const Case cases[] = {
      {"abcdef", 5, "abcd", 5},
      {"abcdef", 7, "abcdef", 7},
      {"abcdef", 1, "", 1},
      {"a\xc3\xa9", 3, "a", 2},                            // é does not fit whole
      {"\xe2\x82\xac\xe2\x82\xac", 5, "\xe2\x82\xac", 4},  // €€ in 4 bytes: one €
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Text", c.stored));
    char buffer[16];
    // The fill makes a write past the given size visible: the byte at index c.size must still be X
    // afterwards. The largest size is 7, well inside the 16 bytes.
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(PrfQueryProfileString(HINI_USERPROFILE, "kivro", "Text", "", buffer, c.size), c.returned);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(buffer[c.size], 'X');  // nothing beyond the buffer's size
  }
}

TEST_F(ProfileTest, default_may_be_the_buffer_itself) {
  char field[2] = ":";
  // The key does not exist yet, so the default is copied onto itself and has to come through
  // intact.
  PrfQueryProfileString(HINI_USERPROFILE, "PM_National", "sTime", field, field, sizeof field);
  EXPECT_STREQ(field, ":");
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "PM_National", "sTime", "::"));
  // Now a stored value wins over the default. "::" needs 3 bytes with its zero, the field has 2,
  // so it is cut to ":".
  PrfQueryProfileString(HINI_USERPROFILE, "PM_National", "sTime", field, field, sizeof field);
  EXPECT_STREQ(field, ":");
}

TEST_F(ProfileTest, integers_read_as_atoi_reads_them) {
  struct Case {
    const char *stored;
    LONG expected;
  };
  // Leading blanks and a sign are accepted, and reading stops at the first character that is no
  // digit. Values outside 32 bits are held at the nearest limit: 99999999999 gives 2147483647. The
  // lowest value is spelled as a subtraction because 2147483648 by itself does not fit an int.
  const Case cases[] = {
      {"42", 42},
      {"  42abc", 42},
      {"-17", -17},
      {"+5", 5},
      {"abc", 0},
      {"", 0},
      {"2147483647", 2147483647},
      {"99999999999", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-99999999999", -2147483647 - 1},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "X", c.stored));
    // The default of 100 applies to a missing key alone; a stored text without digits, such as
    // "abc", gives 0.
    EXPECT_EQ(PrfQueryProfileInt(HINI_USERPROFILE, "kivro", "X", 100), c.expected) << c.stored;
  }
}

TEST_F(ProfileTest, deleting_keys_and_applications) {
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Group", "g"));
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "l"));
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "other", "Login", "o"));
  // Null data with length 0 deletes the key. The restart that follows proves that the deletion
  // reached the file and that the neighbouring key stayed.
  EXPECT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "kivro", "Group", nullptr, 0));
  Restart();
  EXPECT_EQ(Query("kivro", "Group"), "<default>");
  EXPECT_EQ(Query("kivro", "Login"), "l");

  char data[] = "d";
  // Length 0 deletes even when the data pointer is not null.
  EXPECT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "kivro", "Login", data, 0));
  EXPECT_EQ(Query("kivro", "Login"), "<default>");
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "l"));
  // A null value deletes through the string call as well. The key is written again just before, so
  // that there is something to delete.
  EXPECT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", nullptr));
  EXPECT_EQ(Query("kivro", "Login"), "<default>");
  EXPECT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", nullptr));  // already gone

  // A null key removes the application with all its keys.
  EXPECT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "other", nullptr, nullptr));
  Restart();
  EXPECT_EQ(Query("other", "Login"), "<default>");
}

TEST_F(ProfileTest, a_key_written_twice_counts_once_and_a_deletion_removes_it) {
  // A file edited by hand: the last copy is the one read; once deleted, no
  // earlier copy comes back at the next start.
  {
    // Written with plain stdio, past the profile calls, because those would not produce a repeated
    // key.
    std::FILE *f = std::fopen(path_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("[kivro]\nPassword=first\nLogin=l\nPassword=second\nGroup=a\nGroup=b\n", f);
    std::fclose(f);
  }
  Restart();
  EXPECT_EQ(Query("kivro", "Password"), "second");
  EXPECT_EQ(Query("kivro", "Group"), "b");
  EXPECT_EQ(Query("kivro", "Login"), "l");
  // Deleting just the last copy would leave "Password=first" in the file, and that value would
  // return after the restart.
  EXPECT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "kivro", "Password", nullptr, 0));
  EXPECT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "kivro", "Group", nullptr, 0));
  Restart();
  EXPECT_EQ(Query("kivro", "Password"), "<default>");
  EXPECT_EQ(Query("kivro", "Group"), "<default>");
  EXPECT_EQ(Query("kivro", "Login"), "l");
  std::FILE *f = std::fopen(path_.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char content[512] = {};
  // One byte is held back, so the zero-filled buffer stays terminated whatever is read.
  const std::size_t n = std::fread(content, 1, sizeof content - 1, f);
  std::fclose(f);
  // Looks at the raw file as well: a query could hide a leftover copy that still stands on disk.
  EXPECT_EQ(std::string(content, n).find("Password"), std::string::npos) << content;
}

TEST_F(ProfileTest, data_writes_take_texts_only) {
  char text[] = "hello";  // with its zero
  // The length may include the terminating zero: 6 bytes store "hello". The next write passes 3
  // bytes with no zero among them and stores "hel".
  EXPECT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "kivro", "D", text, sizeof text));
  EXPECT_EQ(Query("kivro", "D"), "hello");
  EXPECT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "kivro", "D", text, 3));
  EXPECT_EQ(Query("kivro", "D"), "hel");
  char binary[] = {'a', '\0', 'b'};
  // A zero inside the data cannot be part of a text, so the write is refused; so is the invalid
  // UTF-8 below.
  EXPECT_FALSE(PrfWriteProfileData(HINI_USERPROFILE, "kivro", "D", binary, sizeof binary));
  char not_utf8[] = "\xff\xfe";
  EXPECT_FALSE(PrfWriteProfileData(HINI_USERPROFILE, "kivro", "D", not_utf8, 2));
  // The refused writes left the earlier value in place.
  EXPECT_EQ(Query("kivro", "D"), "hel");
}

TEST_F(ProfileTest, names_the_file_cannot_hold_and_other_profiles_are_refused) {
  // An equals sign would end the key early when the line is read back, a line break would split
  // the line, and a closing bracket would end the group name.
  EXPECT_FALSE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "a=b", "v"));
  EXPECT_FALSE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "line\nbreak", "v"));
  EXPECT_FALSE(PrfWriteProfileString(HINI_USERPROFILE, "ki]vro", "Key", "v"));
  EXPECT_FALSE(PrfWriteProfileString(HINI_USERPROFILE, "", "Key", "v"));
  EXPECT_FALSE(PrfWriteProfileString(12345, "kivro", "Key", "v"));
  // With a handle that is not known, the query answers with its default.
  EXPECT_EQ(PrfQueryProfileInt(12345, "kivro", "Key", 9), 9);
  // A write through HINI_PROFILE is found again through HINI_USERPROFILE.
  EXPECT_TRUE(PrfWriteProfileString(HINI_PROFILE, "kivro", "Key", "v"));
  EXPECT_EQ(Query("kivro", "Key"), "v");
}

TEST_F(ProfileTest, writes_are_atomic_with_mode_0600_and_leave_no_temporary_file) {
  WriteFile(path_, "# kept comment\n[kivro]\nLogin=old\n");
  // Starts with wider permissions, to show that a save does not carry the old mode over but sets
  // 0600.
  chmod(path_.c_str(), 0644);
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "new"));
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  // The mask strips the file type from st_mode and keeps the permission bits with set-user-ID,
  // set-group-ID and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"user.ini"});
  const std::string text = ReadFile(path_);
  EXPECT_NE(text.find("# kept comment"), std::string::npos) << text;
  EXPECT_NE(text.find("Login=new"), std::string::npos) << text;
}

TEST_F(ProfileTest, default_locations_and_their_folders_are_made_0700) {
  // With this variable set, the profile path would come from it and the default locations would
  // not be tried.
  unsetenv("KIVRO_PROFILE");
  const ScopedEnv home("HOME", (folder_ + "/home").c_str());
  const ScopedEnv config("XDG_CONFIG_HOME");  // the cases set it in turn
  struct Case {
    const char *config;  // XDG_CONFIG_HOME, nullptr unset
    std::string expected;
  };
  const Case cases[] = {
      {"/xdg", "/xdg/kivro/user.ini"},
      {nullptr, "/home/.config/kivro/user.ini"},
      {"relative", "/home/.config/kivro/user.ini"},  // not an absolute path: ignored
  };
  for (const Case &c : cases) {
    if (c.config) {
      // Absolute values are moved below the test's folder, so nothing outside it is touched:
      // "/xdg" becomes the folder's own xdg. The relative one is passed on unchanged, since being
      // relative is its point.
      const std::string value = c.config[0] == '/' ? folder_ + c.config : c.config;
      setenv("XDG_CONFIG_HOME", value.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    // Drops the path chosen in the previous round, so that the environment is looked at again.
    PrfResetForTesting();
    const std::string expected = folder_ + c.expected;
    EXPECT_EQ(std::string(ProfilePath()), expected);
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "x"));
    // Cuts at the last slash, which leaves the kivro folder that the write had to create. The
    // third case leads to the same folder as the second and finds it already there.
    const std::string kivro_folder = expected.substr(0, expected.rfind('/'));
    struct stat st {};
    ASSERT_EQ(stat(kivro_folder.c_str(), &st), 0) << kivro_folder;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << kivro_folder;
  }
}

TEST_F(ProfileTest, corrupt_file_is_moved_aside_reported_and_never_overwritten) {
  const std::string garbage = "this is not a key file\n\x01\x02 Login=secret\n";
  std::vector<std::string> asides;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The round number is appended so that the two corrupt files differ and each can be recognised
    // in its moved-aside copy.
    WriteFile(path_, garbage + std::to_string(round));
    Restart();
    // Capturing after Restart is early enough: the file is read, and the complaint made, at the
    // query that follows.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Query("kivro", "Login"), "<default>");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot be parsed"), std::string::npos) << said;
    // The corrupt file is out of the way by now, so this write creates a new profile at the old
    // path.
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "fresh"));
    for (const std::string &name : FolderEntries(folder_)) {
      // rfind with position 0 tests for a prefix. Names known from the round before are skipped,
      // so each round has to add exactly one new file, or the count below fails.
      if (name.rfind("user.ini.corrupt-", 0) == 0 && std::find(asides.begin(), asides.end(), name) == asides.end()) {
        asides.push_back(name);
        EXPECT_NE(said.find(folder_ + "/" + name), std::string::npos) << said;
      }
    }
    ASSERT_EQ(asides.size(), static_cast<size_t>(round + 1));
  }
  // Both corrupt files are kept whole, even when moved aside within one second.
  EXPECT_EQ(ReadFile(folder_ + "/" + asides[0]), garbage + "0");
  EXPECT_EQ(ReadFile(folder_ + "/" + asides[1]), garbage + "1");
  // The value written in the last round is read from the new file; the moved-aside copies play no
  // part.
  Restart();
  EXPECT_EQ(Query("kivro", "Login"), "fresh");
}

// The file's own bytes that a message quotes (a line that cannot be parsed, a
// repeated key) carry their control characters to standard error as escapes.
TEST_F(ProfileTest, messages_quoting_the_file_show_its_controls_escaped) {
  // The shown text holds a written-out backslash, x, 1 and b, where the file holds the single byte
  // 0x1b.
  struct Case {
    const char *label;
    std::string file;
    std::string shown;
  } cases[] = {
      {"line_that_cannot_be_parsed", "[kivro]\n\x1b[2J\x1b]0;owned\x07\n", "line “\\x1b[2J\\x1b]0;owned\\x07”"},
      {"repeated_key", "[kivro]\nLo\x1bgin=a\nLo\x1bgin=b\n", "key Lo\\x1bgin 2 times"},
      {"invalid_key_name", "[kivro]\nLog\x1b[8min=a\n", "Log\\x1b[8min"},
      {"key_in_latin1", "[kivro]\nLo\x1bgin=M\xfcller\n", "key Lo\\x1bgin in [kivro] in an encoding"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(path_, c.file);
    Restart();
    testing::internal::CaptureStderr();
    // The answer does not matter here; the query makes the file load, and with it the message
    // appear.
    Query("kivro", "Login");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.shown), std::string::npos) << said;
    // The escaped form being present is not enough: the raw escape and bell bytes must be absent
    // from the whole output, or a terminal would act on them.
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
    EXPECT_EQ(said.find('\x07'), std::string::npos) << said;
  }
}

// ---- Values that are not plain UTF-8 ------------------------------------

TEST(ProfileStoredValue, reads_escapes_stray_backslashes_and_latin1) {
  struct Case {
    const char *label;
    std::string raw;  // as it stands in the file
    std::string text;
    bool latin1;
  };
  // Bytes that are not valid UTF-8 turn the whole value into Latin-1, including pairs that were
  // valid alone. For C3 BC C3 the lone last byte decides: each byte is converted by itself, giving
  // C3 83, C2 BC, C3 83, and the ü formed by the first two is not kept.
  const Case cases[] = {
      {"plain", "plain", "plain", false},
      {"escapes", "a\\sb\\nc\\td\\re\\\\f", "a b\nc\td\re\\f", false},
      {"unknown escape stands for itself", "C:\\qux\\;", "C:\\qux\\;", false},
      {"backslash at the end stands for itself", "end\\", "end\\", false},
      {"UTF-8 is kept",
       "Gr\xc3\xbc\xc3\x9f"
       "e \xe2\x82\xac",
       "Gr\xc3\xbc\xc3\x9f"
       "e \xe2\x82\xac",
       false},
      {"Latin-1", "M\xfcller", "M\xc3\xbcller", true},
      {"Latin-1 high and control range", "\xff\x80\xa0", "\xc3\xbf\xc2\x80\xc2\xa0", true},
      {"broken UTF-8 is Latin-1 as a whole", "\xc3\xbc\xc3", "\xc3\x83\xc2\xbc\xc3\x83", true},
      {"overlong form is not UTF-8", "\xc0\xaf", "\xc3\x80\xc2\xaf", true},
      {"escapes and Latin-1", "\\sgr\xfcn\\\\", " gr\xc3\xbcn\\", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // Starts as the opposite of the expected flag, so the function has to set it in both
    // directions; leaving it untouched fails.
    bool latin1 = !c.latin1;
    EXPECT_EQ(ReadStoredValue(c.raw, &latin1), c.text);
    EXPECT_EQ(latin1, c.latin1);
  }
  // The mark is removed as a whole or not at all: two of its three bytes stay in the text.
  EXPECT_EQ(WithoutByteOrderMark("\xEF\xBB\xBF[kivro]"), "[kivro]");
  EXPECT_EQ(WithoutByteOrderMark("\xEF\xBB[kivro]"), "\xEF\xBB[kivro]");
  EXPECT_EQ(WithoutByteOrderMark(""), "");
}

// A file from an older editor: the values are read, each key is named once,
// no value is echoed, and the next write stores them as UTF-8.
TEST_F(ProfileTest, values_that_are_not_utf8_are_read_as_latin1_and_written_back_as_utf8) {
  // The literal is split after \xff because the digits 1 and 2 would otherwise be taken into the
  // hex escape. Domain is already valid UTF-8 and serves as the counterexample that must cause no
  // message.
  WriteFile(path_,
            "[kivro]\nLogin=M\xfcller\nPassword=gr\xfcn\nDomain=caf\xc3\xa9\nX=\xff"
            "12\n"
            "[PM_National]\nsCurrency=\xa4\n");
  testing::internal::CaptureStderr();
  const struct {
    const char *app, *key, *text;
  } reads[] = {
      {"kivro", "Login", "M\xc3\xbcller"},
      {"kivro", "Password", "gr\xc3\xbcn"},
      {"kivro", "Domain", "caf\xc3\xa9"},
      {"PM_National", "sCurrency", "\xc2\xa4"},
  };
  for (const auto &r : reads) EXPECT_EQ(Query(r.app, r.key), r.text) << r.key;
  // The value is ÿ followed by 12. It exists, so the default 100 is not used, and it starts with
  // no digit, so the result is 0.
  EXPECT_EQ(PrfQueryProfileInt(HINI_USERPROFILE, "kivro", "X", 100), 0);  // read, and no digits first
  const std::string said = testing::internal::GetCapturedStderr();
  // The blank after each name keeps a short one such as X from matching inside a longer word. The
  // second search starts one byte past the first hit and must find nothing.
  for (const char *key : {"key Login ", "key Password ", "key X ", "key sCurrency "}) {
    const std::size_t at = said.find(key);
    EXPECT_NE(at, std::string::npos) << key << " in: " << said;
    EXPECT_EQ(said.find(key, at + 1), std::string::npos) << key << " said twice: " << said;
  }
  EXPECT_EQ(said.find("Domain"), std::string::npos) << said;
  // Neither the raw bytes nor the converted text may appear, since a value can be a password.
  for (const char *value : {"M\xfcller", "gr\xfcn", "gr\xc3\xbcn"})
    EXPECT_EQ(said.find(value), std::string::npos) << "a value in: " << said;

  // Writes a key unrelated to the converted ones; saving rewrites the file, and all values go out
  // as UTF-8.
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Hostname", "h"));
  const std::string text = ReadFile(path_);
  EXPECT_NE(text.find("Login=M\xc3\xbcller\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Password=gr\xc3\xbcn\n"), std::string::npos) << text;
  EXPECT_EQ(text.find('\xfc'), std::string::npos) << text;
  Restart();
  testing::internal::CaptureStderr();
  for (const auto &r : reads) EXPECT_EQ(Query(r.app, r.key), r.text) << r.key;
  // The file is now valid UTF-8, so loading it again has nothing to report.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Hand-written forms that are no plain value: each reads as what it shows and
// stays so across a write and a restart.
TEST_F(ProfileTest, hand_written_values_survive_a_write_as_they_were_read) {
  // In the file these are single backslashes: \q is no known escape and stays, a backslash at the
  // end of the value stays, and \s becomes a blank. Login[de] is a key of its own, which the write
  // to Login below must not touch.
  WriteFile(path_, "[kivro]\nDevice=C:\\qux\nDomain=end\\\nGroup=a\\sb\nLogin[de]=Anmeldung\n");
  const struct { const char *key, *text; } reads[] = {{"Device", "C:\\qux"}, {"Domain", "end\\"}, {"Group", "a b"}};
  for (const auto &r : reads) EXPECT_EQ(Query("kivro", r.key), r.text) << r.key;
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "me"));
  Restart();
  // Had the write doubled or dropped a backslash, the values would now differ from the first
  // reading.
  for (const auto &r : reads) EXPECT_EQ(Query("kivro", r.key), r.text) << r.key;
  EXPECT_NE(ReadFile(path_).find("Login[de]=Anmeldung"), std::string::npos) << ReadFile(path_);
}

TEST_F(ProfileTest, byte_order_mark_at_the_start_is_accepted) {
  // If the mark were taken as part of the first line, "[kivro]" would not be seen as a group and
  // the file would count as corrupt.
  WriteFile(path_, "\xEF\xBB\xBF[kivro]\nLogin=me\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Query("kivro", "Login"), "me");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Hostname", "h"));
  EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"user.ini"});  // nothing moved aside
  Restart();
  EXPECT_EQ(Query("kivro", "Login"), "me");
  EXPECT_EQ(Query("kivro", "Hostname"), "h");
}

// A zero byte would end its line early and the rest of the value would be
// lost at the next write: such a file is kept whole, aside.
TEST_F(ProfileTest, file_with_a_zero_byte_is_moved_aside_whole) {
  // The length is passed because construction from a plain C string would stop at the zero byte.
  // The 30 bytes run up to the h of the last line.
  const std::string bytes("[kivro]\nLogin=ab\0cd\nHostname=h\n", 30);
  WriteFile(path_, bytes);
  testing::internal::CaptureStderr();
  // Hostname stands on an intact line after the zero byte, yet it is not read: the file is refused
  // as a whole.
  EXPECT_EQ(Query("kivro", "Hostname"), "<default>");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("zero byte"), std::string::npos) << said;
  const std::vector<std::string> names = FolderEntries(folder_);
  // The moved file is the only entry: a read that fails this way does not create a new profile.
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rfind("user.ini.corrupt-", 0), 0u) << names[0];
  EXPECT_EQ(ReadFile(folder_ + "/" + names[0]), bytes);
}

// ---- One write per batch -------------------------------------------------

TEST_F(ProfileTest, batch_writes_the_profile_once_at_its_end) {
  WriteFile(path_, "[kivro]\nLogin=old\nNat=N\nGroup=g\n");
  const std::string before = ReadFile(path_);
  // Started after the file is in place, so that what it counts comes from the batch.
  FolderWatch watch(folder_);
  ASSERT_TRUE(watch.ok());
  {
    // While this object lives, changes stay in memory; the save takes place when the outermost
    // batch ends.
    ProfileBatch batch;
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "new"));
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Nat", "Y"));
    {
      ProfileBatch inner;  // nested: its end writes nothing yet
      ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Nat", "N"));
      ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "kivro", "Group", nullptr, 0));
    }
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "X", "5"));
    EXPECT_EQ(Query("kivro", "Login"), "new");  // read from memory meanwhile
    // Compares the file itself, since the query above answers from memory and would not reveal an
    // early save.
    EXPECT_EQ(ReadFile(path_), before);
    EXPECT_EQ(watch.RenamesTo("user.ini"), 0);
  }
  // A save arrives as a rename onto user.ini. Five changes were made in the two batches, and one
  // rename is seen.
  EXPECT_EQ(watch.RenamesTo("user.ini"), 1);
  Restart();
  EXPECT_EQ(Query("kivro", "Login"), "new");
  // Nat went to Y in the outer batch and back to N in the inner one; the last write counts.
  EXPECT_EQ(Query("kivro", "Nat"), "N");
  EXPECT_EQ(Query("kivro", "Group"), "<default>");
  EXPECT_EQ(Query("kivro", "X"), "5");
  EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"user.ini"});
}

TEST_F(ProfileTest, batch_that_leaves_the_file_as_it_was_writes_nothing) {
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "same"));
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Nat", "N"));
  // The batch then starts from what was read from disk, as in a new run.
  Restart();
  FolderWatch watch(folder_);
  ASSERT_TRUE(watch.ok());
  {
    ProfileBatch batch;
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "same"));
    // Nat goes to Y and back to N, so the end state equals the file although changes were made in
    // between.
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Nat", "Y"));
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Nat", "N"));
  }
  EXPECT_EQ(watch.RenamesTo("user.ini"), 0);
  // Outside a batch every change is written at once.
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Nat", "Y"));
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Nat", "N"));
  // The same two changes outside a batch cost two saves, where the batch needed none.
  EXPECT_EQ(watch.RenamesTo("user.ini"), 2);
  EXPECT_FALSE(CommitProfileBatch());  // none is open
}

// A key copied 40,000 times (a script gone wrong) is said once, with the
// count, not once a copy.
TEST_F(ProfileTest, forty_thousand_copies_of_one_key_are_said_in_one_line) {
  std::string text = "[kivro]\nLogin=kept\n";
  // About 629,000 bytes in all, which stays below the size limit for a profile; a longer line
  // could push the file over it and have it refused.
  for (int i = 0; i < 40000; ++i) text += "Device=lan" + std::to_string(i) + "\n";
  WriteFile(path_, text);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Query("kivro", "Device"), "lan39999");
  const std::string said = testing::internal::GetCapturedStderr();
  // Counts line ends, so a second message of any kind would fail the test too.
  EXPECT_EQ(CountOf(said, "\n"), 1u) << said.substr(0, 1000);
  EXPECT_NE(said.find("holds the key Device 40000 times in [kivro]; the last one counts"), std::string::npos) << said;
  EXPECT_EQ(Query("kivro", "Login"), "kept");
}

TEST_F(ProfileTest, forty_thousand_keys_load_whole) {
  std::string text = "[kivro]\nLogin=first\n";
  // Comes to roughly 818,000 bytes, again under the size limit.
  for (int i = 0; i < 40000; ++i) text += "Key" + std::to_string(i) + "=value " + std::to_string(i) + "\n";
  text += "Login=last\n";  // a repeated key among them
  WriteFile(path_, text);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Query("kivro", "Key0"), "value 0");
  EXPECT_EQ(Query("kivro", "Key39999"), "value 39999");
  EXPECT_EQ(Query("kivro", "Login"), "last");
  // Ends the capture and drops the text; the repeated Login is bound to be mentioned, and that
  // message has its own test.
  testing::internal::GetCapturedStderr();
  // Login stands on the first and the last line of the group, 40,000 keys apart; both copies have
  // to go.
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "kivro", "Login", nullptr, 0));
  Restart();
  EXPECT_EQ(Query("kivro", "Login"), "<default>");  // no earlier copy came back
  EXPECT_EQ(Query("kivro", "Key20000"), "value 20000");
}

// ---- Unfinished saves ----------------------------------------------------

// A killed save leaves its temporary file; the next start removes those of
// ours that no running save holds, and nothing else.
TEST_F(ProfileTest, unfinished_saves_are_removed_at_the_next_start_and_nothing_else) {
  WriteFile(path_, "[kivro]\nLogin=kept\n");
  // A leftover counts as ours when the profile's name and the save marker are followed by exactly
  // six letters or digits, as in Ab3xYz.
  const std::string ours = "user.ini.kivro-save-Ab3xYz";
  const std::vector<std::string> others = {
      "user.ini.kivro-save-Ab3xY",  // not a name mkstemp makes
      "user.ini.kivro-save-Ab3xYz1", "user.ini.kivro-save-Ab.xYz",
      "other.ini.kivro-save-Ab3xYz",  // another profile's
      "user.ini.tmp-Ab3xYz",
      "user.ini.kivro-save-Held00",  // a save that is running
      "user.ini.kivro-save-Link00",  // a link: not a file of ours
      "user.ini.kivro-save-Fold00",  // a folder
  };
  WriteFile(folder_ + "/" + ours, "[kivro]\nLogin=half");
  for (const std::string &name : others) {
    if (name.ends_with("Link00")) {
      // The link points at the leftover that is going to be removed. It dangles afterwards, but
      // its own entry must still be listed.
      ASSERT_EQ(symlink((folder_ + "/" + ours).c_str(), (folder_ + "/" + name).c_str()), 0);
    } else if (name.ends_with("Fold00")) {
      ASSERT_EQ(mkdir((folder_ + "/" + name).c_str(), 0700), 0);
    } else {
      WriteFile(folder_ + "/" + name, "x");
    }
  }
  const int held = open((folder_ + "/user.ini.kivro-save-Held00").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // A running save is told by the lock on its file. flock locks belong to the open file
  // description, so a second open conflicts with this one even within the same process.
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  // The cleanup runs as part of loading, so its message falls into the same capture as the query.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Query("kivro", "Login"), "kept");
  const std::string said = testing::internal::GetCapturedStderr();
  // Closing releases the lock, so this has to wait until the query has done its cleanup.
  close(held);
  EXPECT_NE(said.find(folder_ + "/" + ours), std::string::npos) << said;
  // Everything but the one leftover must remain, together with the profile itself.
  std::vector<std::string> expected = others;
  expected.push_back("user.ini");
  std::vector<std::string> names = FolderEntries(folder_);
  std::sort(expected.begin(), expected.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
}

// ---- Symbolic links ------------------------------------------------------

bool IsLinkTo(const std::string &path, const std::string &expected) {
  char target[PATH_MAX] = {};
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and report the file behind.
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  // readlink adds no terminating zero, so the text is built from the returned length.
  const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  return n >= 0 && std::string(target, static_cast<std::size_t>(n)) == expected;
}

// A profile kept by a dotfile manager: read through the link, written beside
// the file it leads to, the link kept, no temporary file left on either side.
TEST_F(ProfileTest, profile_that_is_a_link_is_read_through_it_and_written_beside_its_file) {
  struct Case {
    const char *label;
    std::string link;  // the link at the profile's path
    std::string hop;   // a second link the first leads to, or empty
  };
  // Relative links start from the folder that holds the link. "Up and over" leaves the test's
  // folder and enters it again by name, "two links" goes through hop.ini, and the last case has
  // its link in the folder part of the path.
  const Case cases[] = {
      {"absolute", folder_ + "/dotfiles/kivro.ini", ""},
      {"relative", "dotfiles/kivro.ini", ""},
      {"up and over", "../" + folder_.substr(folder_.rfind('/') + 1) + "/dotfiles/kivro.ini", ""},
      {"two links", folder_ + "/hop.ini", "dotfiles/kivro.ini"},
      {"through a linked folder", "linked/kivro.ini", ""},
  };
  const std::string dotfiles = folder_ + "/dotfiles";
  const std::string target = dotfiles + "/kivro.ini";
  ASSERT_EQ(mkdir(dotfiles.c_str(), 0755), 0);
  ASSERT_EQ(symlink("dotfiles", (folder_ + "/linked").c_str()), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // Put back for every round, because the round before saved its own value into the file.
    WriteFile(target, "# mine\n[kivro]\nLogin=linked\n");
    chmod(target.c_str(), 0644);
    // symlink fails if the name exists, so the links of the last round go first. Where there is
    // none, the failed unlink does no harm.
    unlink(path_.c_str());
    unlink((folder_ + "/hop.ini").c_str());
    ASSERT_EQ(symlink(c.link.c_str(), path_.c_str()), 0);
    if (!c.hop.empty()) {
      ASSERT_EQ(symlink(c.hop.c_str(), (folder_ + "/hop.ini").c_str()), 0);
    }
    Restart();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Query("kivro", "Login"), "linked");
    EXPECT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "saved"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // A rename onto the profile's own path would have put a regular file where the link was.
    EXPECT_TRUE(IsLinkTo(path_, c.link)) << "the link was replaced";
    const std::string text = ReadFile(target);
    EXPECT_NE(text.find("Login=saved"), std::string::npos) << text;
    EXPECT_NE(text.find("# mine"), std::string::npos) << text;
    EXPECT_EQ(ModeOf(target), 0600);
    // The temporary file of a save is made in the target's folder; a leftover would show up here.
    EXPECT_EQ(FolderEntries(dotfiles), std::vector<std::string>{"kivro.ini"});
    Restart();
    EXPECT_EQ(Query("kivro", "Login"), "saved");
  }
}

// A link whose file is not there yet (a dotfile set up before its first use):
// a first start, and the first write creates the file where the link leads.
TEST_F(ProfileTest, link_to_a_file_not_there_yet_is_a_first_start) {
  const std::string dotfiles = folder_ + "/dotfiles";
  ASSERT_EQ(mkdir(dotfiles.c_str(), 0700), 0);
  ASSERT_EQ(symlink("dotfiles/kivro.ini", path_.c_str()), 0);
  // The link dangles at this point, and it is treated like a missing file, not like a broken one.
  EXPECT_EQ(Query("kivro", "Login"), "<default>");
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "first"));
  // The new file must appear behind the link and not in place of it.
  EXPECT_TRUE(IsLinkTo(path_, "dotfiles/kivro.ini"));
  EXPECT_NE(ReadFile(dotfiles + "/kivro.ini").find("Login=first"), std::string::npos);
  Restart();
  EXPECT_EQ(Query("kivro", "Login"), "first");
}

// Where a link leads nowhere a file can be: nothing is kept, nothing written.
TEST_F(ProfileTest, link_to_a_folder_a_fifo_or_in_a_loop_keeps_nothing_and_writes_nothing) {
  struct Case {
    const char *label;
    const char *link;
    const char *said;
  };
  // The third link names itself, so following it never ends and the system reports an error
  // instead of a file type.
  const Case cases[] = {
      {"a folder", "dotfiles", "not a regular file"},
      {"a FIFO, never opened to wait for a writer", "pipe", "not a regular file"},
      {"a loop", "user.ini", "cannot be examined"},
  };
  ASSERT_EQ(mkdir((folder_ + "/dotfiles").c_str(), 0700), 0);
  // Opening a FIFO for reading blocks until a writer comes. The type has to be checked without
  // such an open, or this test would hang.
  ASSERT_EQ(mkfifo((folder_ + "/pipe").c_str(), 0600), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    unlink(path_.c_str());
    ASSERT_EQ(symlink(c.link, path_.c_str()), 0);
    Restart();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Query("kivro", "Login"), "<default>");
    // The write must fail too: replacing the link with a fresh file would lose what the user set
    // up.
    EXPECT_FALSE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "lost"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    // The message names the profile's path, so that the user can find the link in question.
    EXPECT_NE(said.find(path_), std::string::npos) << said;
    EXPECT_TRUE(IsLinkTo(path_, c.link));
    EXPECT_TRUE(FolderEntries(folder_ + "/dotfiles").empty());
  }
}

// A file that cannot be read, a folder that cannot be made, a file that
// turned into something else: each is said with its reason, and nothing is
// written over.
TEST_F(ProfileTest, a_file_that_cannot_be_read_or_written_is_said_and_left_alone) {
  // The two steps are plain function pointers; the lambdas in the table convert to them because
  // they capture nothing, and so they get their folder or path as an argument.
  struct Case {
    const char *label;
    const char *profile;  // below the test's folder
    void (*prepare)(const std::string &folder);
    void (*before_write)(const std::string &profile);
    const char *said;
    const char *kept;  // what the profile's path holds afterwards
  };
  const Case cases[] = {
      {"a file its user may not read", "/user.ini",
       [](const std::string &folder) {
         WriteFile(folder + "/user.ini", "[kivro]\nLogin=kept\n");
         chmod((folder + "/user.ini").c_str(), 0);
       },
       [](const std::string &) {}, "cannot be read (Permission denied)", "[kivro]\nLogin=kept\n"},
      {"a folder that cannot be made", "/closed/inner/user.ini",
       [](const std::string &folder) { mkdir((folder + "/closed").c_str(), 0500); }, [](const std::string &) {},
       "cannot be written (creating its folder: Permission denied)", ""},
      {"a file that became a folder after the start", "/user.ini", [](const std::string &) {},
       [](const std::string &profile) { mkdir(profile.c_str(), 0700); }, "is no longer a regular file", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::error_code ignored;
    // Each case starts from an empty folder. The closed folder of the second case can be removed
    // because nothing was ever created in it.
    std::filesystem::remove_all(folder_, ignored);
    ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
    c.prepare(folder_);
    const std::string profile = folder_ + c.profile;
    setenv("KIVRO_PROFILE", profile.c_str(), 1);
    Restart();
    testing::internal::CaptureStderr();
    {
      // Root passes over permission bits by way of these capabilities, so without dropping them
      // the first two cases would succeed when the tests run as root. They are dropped for this
      // block only.
      WithoutCapabilities user({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER});
      ASSERT_TRUE(user.ok());
      EXPECT_EQ(Query("kivro", "Login"), "<default>");
      // Runs between loading and saving. The third case puts a folder at the profile's path here,
      // after the query has found no file there.
      c.before_write(profile);
      EXPECT_FALSE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "lost"));
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_NE(said.find(profile), std::string::npos) << said;
    // Gives the file of the first case its read permission back, so that its content can be
    // compared.
    chmod(profile.c_str(), 0600);
    EXPECT_EQ(ReadFile(profile), c.kept);
  }
}

// A profile file of more than 1 MB is not held in memory for the run: it is
// refused with a message, never written over, and the run goes on with the
// defaults as for a file that cannot be read. One of exactly 1 MB is read.
TEST_F(ProfileTest, a_file_larger_than_a_megabyte_is_refused_and_left_alone) {
  // The head has 19 bytes and the limit of 1048576 is even, so filling with 2-byte comment lines
  // stops one byte short and a single line break closes the gap.
  const std::string head = "[kivro]\nLogin=kept\n";
  std::string at_limit = head;
  while (at_limit.size() + 2 <= kMaxProfileBytes) at_limit += "#\n";
  if (at_limit.size() < kMaxProfileBytes) at_limit += "\n";
  ASSERT_EQ(at_limit.size(), kMaxProfileBytes);
  WriteFile(path_, at_limit);
  Restart();
  EXPECT_EQ(Query("kivro", "Login"), "kept");

  // One byte over the limit, and still a file that would parse: its size alone is the reason for
  // refusing it.
  const std::string beyond = at_limit + "\n";
  WriteFile(path_, beyond);
  Restart();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Query("kivro", "Login"), "<default>");
  EXPECT_FALSE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "lost"));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(path_ + " is larger than 1048576 bytes; it is not read and left as it is"), std::string::npos)
      << said;
  // Compared inside EXPECT_TRUE, so a failure prints the short message and not two texts of a
  // megabyte each.
  EXPECT_TRUE(ReadFile(path_) == beyond) << "the file was changed";
  // Unlike a corrupt file, one that is too large is not moved aside.
  EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"user.ini"});
}

// The link is followed where it leads at the time of each write: a dotfile
// manager that moves it during the run gets the settings in the new place.
TEST_F(ProfileTest, link_is_resolved_again_at_each_write) {
  // Loads the profile and creates it as a regular file; from here on the settings are in memory.
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "plain"));
  const std::string elsewhere = folder_ + "/elsewhere.ini";
  WriteFile(elsewhere, "[kivro]\nHostname=there\n");
  // Moves the regular file away to make room for a link of the same name. There is no Restart, so
  // the program is not told of the change.
  ASSERT_EQ(rename(path_.c_str(), (folder_ + "/old.ini").c_str()), 0);
  ASSERT_EQ(symlink("elsewhere.ini", path_.c_str()), 0);
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "moved"));
  EXPECT_TRUE(IsLinkTo(path_, "elsewhere.ini"));
  // The run's settings, as the program holds them, land where the link leads.
  const std::string text = ReadFile(elsewhere);
  EXPECT_NE(text.find("Login=moved"), std::string::npos) << text;
  // The save replaces what was in the new place and does not merge it: Hostname stood there alone
  // and is gone.
  EXPECT_EQ(text.find("Hostname"), std::string::npos) << text;
}

// A file behind a link that cannot be parsed is moved aside beside itself;
// the link stays and the next write makes a fresh file where it leads.
TEST_F(ProfileTest, corrupt_file_behind_a_link_is_moved_aside_beside_it) {
  const std::string dotfiles = folder_ + "/dotfiles";
  ASSERT_EQ(mkdir(dotfiles.c_str(), 0700), 0);
  WriteFile(dotfiles + "/kivro.ini", "not a key file\n");
  ASSERT_EQ(symlink("dotfiles/kivro.ini", path_.c_str()), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Query("kivro", "Login"), "<default>");
  EXPECT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "kivro", "Login", "fresh"));
  const std::string said = testing::internal::GetCapturedStderr();
  // The copy lies in the target's folder and carries the target's name, not that of the link.
  EXPECT_NE(said.find(dotfiles + "/kivro.ini.corrupt-"), std::string::npos) << said;
  EXPECT_TRUE(IsLinkTo(path_, "dotfiles/kivro.ini"));
  std::vector<std::string> names = FolderEntries(dotfiles);
  std::sort(names.begin(), names.end());
  // Two entries are expected: the fresh file and the moved one. "kivro.ini" is a prefix of the
  // other name and therefore sorts first, which makes names[1] the copy.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "kivro.ini");
  EXPECT_EQ(ReadFile(dotfiles + "/" + names[1]), "not a key file\n");
  Restart();
  EXPECT_EQ(Query("kivro", "Login"), "fresh");
}
}  // namespace
