// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/secrets/file_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/platform/secrets/secrets_fixture.h"
#include "tests/support/dead_stack.h"
#include "tests/support/freed_heap.h"

namespace {

// Runs FilePasswordStore against real files and checks both what it returns and what it leaves on
// disk. Tests store a password for a profile path, in some cases alter the record, the key or the
// modes, then read back through the fixture's Load and compare status, text, file bytes and
// stderr. Two parameterised suites reuse the fixture: one stores passwords around the limit of an
// 80-byte buffer, the other damages a good store in one way per case. Tests that ask OnlyRecord
// for the record have stored for a single profile by then.
constexpr char kProfile[] = "/profiles/user.ini";

class FileStore : public SecretsTest {
 protected:
  // The buffer takes at most 79 bytes of password and the terminator, so anything longer comes
  // back cut.
  SecretStatus Load(const char *profile, std::string *password) {
    char out[80];
    // With every byte set to 'x' the buffer holds no terminator, so a Load that returned without
    // writing could not pass for one that gave back an empty password.
    std::memset(out, 'x', sizeof out);
    const SecretStatus status = store_.Load(profile, out, sizeof out);
    *password = out;
    return status;
  }

  std::string KeyFile() const { return StoreFolder() + "/secret.key"; }

  FilePasswordStore store_;
};

TEST_F(FileStore, round_trip_makes_a_private_folder_key_and_record) {
  ASSERT_TRUE(store_.Store(kProfile, "hunter2"));
  std::string password;
  EXPECT_EQ(Load(kProfile, &password), SecretStatus::kFound);
  EXPECT_EQ(password, "hunter2");
  EXPECT_EQ(ModeOf(StoreFolder()), 0700);
  EXPECT_EQ(ModeOf(KeyFile()), 0600);
  EXPECT_EQ(ModeOf(OnlyRecord()), 0600);
  // The key is 32 bytes long. Tests below rely on this when they plant a key of the right length
  // but the wrong content.
  EXPECT_EQ(std::filesystem::file_size(KeyFile()), 32u);
}

TEST_F(FileStore, without_xdg_data_home_the_folder_is_under_home) {
  SetEnv("XDG_DATA_HOME", nullptr);
  ASSERT_TRUE(store_.Store(kProfile, "pw"));
  EXPECT_TRUE(std::filesystem::exists(home_ + "/.local/share/kivro/secret.key"));
  char folder[4096];
  // The folder that is reported has to be the one that Store has just used.
  ASSERT_TRUE(FileStoreFolder(folder, sizeof folder));
  EXPECT_EQ(std::string(folder), home_ + "/.local/share/kivro");
}

TEST_F(FileStore, replacing_keeps_the_newest_and_leaves_no_temporary_file) {
  ASSERT_TRUE(store_.Store(kProfile, "first"));
  ASSERT_TRUE(store_.Store(kProfile, "second"));
  std::string password;
  EXPECT_EQ(Load(kProfile, &password), SecretStatus::kFound);
  EXPECT_EQ(password, "second");
  // A temporary file left over from the replacement, or a second record for the same profile,
  // would make this three.
  EXPECT_EQ(FilesBelow(StoreFolder()).size(), 2u);  // the key and one record
}

TEST_F(FileStore, every_write_draws_a_fresh_nonce) {
  ASSERT_TRUE(store_.Store(kProfile, "same password"));
  const std::string first = ReadFile(OnlyRecord());
  ASSERT_TRUE(store_.Store(kProfile, "same password"));
  const std::string second = ReadFile(OnlyRecord());
  // Equal sizes are needed first, so that the differences below come from the content and not from
  // the length.
  ASSERT_EQ(first.size(), second.size());
  // Bytes 8..31 are the nonce; with a fresh one the sealed text differs too.
  EXPECT_NE(first.substr(8, 24), second.substr(8, 24));
  // With the same key, password and nonce, the bytes from 32 on would repeat.
  EXPECT_NE(first.substr(32), second.substr(32));
}

TEST_F(FileStore, the_password_is_nowhere_in_the_clear) {
  const std::string password = "Clear-Text-Canary-0123456789";
  ASSERT_TRUE(store_.Store(kProfile, password.c_str()));
  ASSERT_TRUE(store_.Store("/profiles/other.ini", password.c_str()));
  // The search covers everything below root_, not just the store folder, so a copy written
  // elsewhere in the tree is found too.
  const auto files = FilesBelow(root_);
  // The key and two records make three files. Without this floor the loop could pass by looking at
  // nothing.
  ASSERT_GE(files.size(), 3u);
  for (const std::string &file : files) {
    EXPECT_EQ(ReadFile(file).find(password), std::string::npos) << file;
    // The path is searched as well, since a file name could give the password away.
    EXPECT_EQ(file.find(password), std::string::npos);
  }
}

// Storing and reading leave no clear copy behind: not in the stack frames
// they used, and not in a heap buffer given back unwiped. The one copy a
// read makes is the caller's.
TEST_F(FileStore, no_copy_of_the_password_outlives_a_store_or_a_read) {
  const std::string password = "Canary-Password-0123456789";
  {
    // Proves first that the watch can see a leak. The 26 characters are too many for the inline
    // buffer of the usual std::string implementations, so the copy sits on the heap and is freed
    // there unwiped.
    FreedHeapWatch control(password);
    { const std::string copy = password; }
    ASSERT_EQ(control.unwiped(), 1) << "the watch does not see a copy freed unwiped";
  }
  // Static, so that the caller's own copy is not on the stack where LeftOnStack looks for copies.
  static char out[80];
  SecretStatus status = SecretStatus::kAbsent;
  // Starts after the deliberate leak above has ended. The string password itself is freed only at
  // the end of the test, after the count is taken.
  FreedHeapWatch watch(password);
  EXPECT_FALSE(LeftOnStack(password, [&] { ASSERT_TRUE(store_.Store(kProfile, password.c_str())); }));
  EXPECT_FALSE(LeftOnStack(password, [&] { status = store_.Load(kProfile, out, sizeof out); }));
  // Has to come before the comparison of out below, because std::string(out) makes a heap copy of
  // the password that is freed unwiped.
  EXPECT_EQ(watch.unwiped(), 0) << "heap buffers that held the password were freed unwiped";
  EXPECT_EQ(status, SecretStatus::kFound);
  EXPECT_EQ(std::string(out), password);
}

// The passwords have 1 and 24 bytes, yet their records must be equally large, so that a listing of
// the folder does not tell how long a password is.
TEST_F(FileStore, record_size_does_not_tell_the_password_length) {
  ASSERT_TRUE(store_.Store("/a.ini", "a"));
  ASSERT_TRUE(store_.Store("/b.ini", "a rather longer password"));
  const auto files = FilesBelow(StoreFolder());
  std::vector<std::uintmax_t> sizes;
  for (const auto &file : files) {
    // Leaves out secret.key, which lies in the same folder and has a size of its own.
    if (file.ends_with(".secret")) sizes.push_back(std::filesystem::file_size(file));
  }
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0], sizes[1]);
}

TEST_F(FileStore, missing_record_is_absent) {
  std::string password = "untouched";
  EXPECT_EQ(Load(kProfile, &password), SecretStatus::kAbsent);  // no folder at all
  EXPECT_EQ(password, "");
  EXPECT_FALSE(std::filesystem::exists(StoreFolder())) << "a read must not create the folder";
  // Another profile's record brings the folder and the key into being, so the next read fails only
  // for want of its own record.
  ASSERT_TRUE(store_.Store("/profiles/other.ini", "other"));
  EXPECT_EQ(Load(kProfile, &password), SecretStatus::kAbsent);  // folder, but not this record
  EXPECT_EQ(password, "");
}

TEST_F(FileStore, two_profiles_do_not_share_a_password) {
  ASSERT_TRUE(store_.Store("/profiles/a.ini", "alpha"));
  ASSERT_TRUE(store_.Store("/profiles/b.ini", "bravo"));
  std::string password;
  // Read after both stores, so a second store that overwrote the first one's record would show
  // here.
  EXPECT_EQ(Load("/profiles/a.ini", &password), SecretStatus::kFound);
  EXPECT_EQ(password, "alpha");
  EXPECT_EQ(Load("/profiles/b.ini", &password), SecretStatus::kFound);
  EXPECT_EQ(password, "bravo");
}

// A record belongs to the place a path leads to, not to its spelling: user.ini is named plainly,
// with /./, through a linked folder and relative to the working folder. The test never creates
// user.ini itself, so this must work for a profile that is not on disk.
TEST_F(FileStore, one_profile_reached_by_two_spellings_finds_one_record) {
  const std::string folder = root_ + "/conf";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directory_symlink(folder, root_ + "/link");
  ASSERT_TRUE(store_.Store((folder + "/user.ini").c_str(), "spelled"));
  std::string password;
  EXPECT_EQ(Load((folder + "/./user.ini").c_str(), &password), SecretStatus::kFound);
  EXPECT_EQ(password, "spelled");
  EXPECT_EQ(Load((root_ + "/link/user.ini").c_str(), &password), SecretStatus::kFound);
  const std::string cwd = std::filesystem::current_path();
  ASSERT_EQ(chdir(folder.c_str()), 0);
  const SecretStatus relative = Load("user.ini", &password);
  // The working folder belongs to the whole process, so it is put back right after the one read
  // that needs it, before the result is judged.
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  EXPECT_EQ(relative, SecretStatus::kFound);
  EXPECT_EQ(password, "spelled");
}

// One password as it is stored and as it must come back. The label becomes part of the test's
// name, so it must be unique and consist of letters, digits and underscores.
struct CutCase {
  const char *label;
  std::string stored;
  std::string loaded;  // into a buffer of 80 bytes
};

class FileStoreCut : public FileStore, public ::testing::WithParamInterface<CutCase> {};

// A password that does not fit is shortened, not refused: the status stays kFound. The cut falls
// between UTF-8 characters, so fewer than 79 bytes may come back.
TEST_P(FileStoreCut, loads_whole_characters_of_at_most_79_bytes) {
  const CutCase &c = GetParam();
  ASSERT_TRUE(store_.Store(kProfile, c.stored.c_str()));
  std::string password;
  EXPECT_EQ(Load(kProfile, &password), SecretStatus::kFound);
  EXPECT_EQ(password, c.loaded);
}

// The cases step around the limit of 79 bytes. After 77 letters the three-byte euro sign would end
// at 80, so it is dropped whole and 77 bytes remain. A four-byte emoji after 76 letters also ends
// at 80 and goes, but after 75 letters it ends at exactly 79 and stays.
INSTANTIATE_TEST_SUITE_P(
    FileStore, FileStoreCut,
    ::testing::Values(
        CutCase{"empty", "", ""}, CutCase{"query_characters", "a&b=c d\tq", "a&b=c d\tq"},
        CutCase{"utf8", "P\xc3\xa4\xc3\x9fw\xc3\xb6rt \xe2\x82\xac", "P\xc3\xa4\xc3\x9fw\xc3\xb6rt \xe2\x82\xac"},
        CutCase{"exactly_79", std::string(79, 'k'), std::string(79, 'k')},
        CutCase{"long_cut_to_79", std::string(300, 'l'), std::string(79, 'l')},
        CutCase{"two_byte_char_not_split", std::string(78, 'a') + "\xc3\xa4", std::string(78, 'a')},
        CutCase{"euro_not_split", std::string(77, 'a') + "\xe2\x82\xac", std::string(77, 'a')},
        CutCase{"emoji_not_split", std::string(76, 'a') + "\xf0\x9f\x98\x80", std::string(76, 'a')},
        CutCase{"emoji_fits", std::string(75, 'a') + "\xf0\x9f\x98\x80", std::string(75, 'a') + "\xf0\x9f\x98\x80"}),
    [](const auto &p) { return std::string(p.param.label); });

TEST_F(FileStore, a_password_beyond_the_limit_is_refused_and_the_old_one_kept) {
  ASSERT_TRUE(store_.Store(kProfile, "kept"));
  // One byte over the limit. The last lines of the test store exactly kMaxPassword bytes, which
  // must be accepted, so the two together pin the border.
  const std::string huge(FilePasswordStore::kMaxPassword + 1, 'h');
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(store_.Store(kProfile, huge.c_str()));
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The message may say that the password was refused but must not quote it; four letters in a row
  // are enough to show a quoted piece.
  EXPECT_EQ(err.find("hhhh"), std::string::npos);
  std::string password;
  EXPECT_EQ(Load(kProfile, &password), SecretStatus::kFound);
  EXPECT_EQ(password, "kept");
  const std::string longest(FilePasswordStore::kMaxPassword, 'm');
  EXPECT_TRUE(store_.Store(kProfile, longest.c_str()));
}

// Damage done to the record or the key after a good store.
struct Damage {
  const char *label;
  // Receives both paths, although each case touches just one. The lambdas below capture nothing,
  // which is what lets them convert to a plain function pointer.
  void (*apply)(const std::string &record, const std::string &key);
};

void FlipByte(const std::string &path, std::size_t from_end) {
  std::string bytes = ReadFile(path);
  // from_end counts back from the end, so 1 means the last byte; it must lie between 1 and the
  // file size. The XOR changes the byte whatever its value was.
  bytes[bytes.size() - from_end] ^= 0x01;
  WriteFile(path, bytes);
}

class FileStoreDamage : public FileStore, public ::testing::WithParamInterface<Damage> {};

TEST_P(FileStoreDamage, is_unreadable_named_on_stderr_and_left_as_it_was) {
  const std::string password = "Damage-Canary-42";
  ASSERT_TRUE(store_.Store(kProfile, password.c_str()));
  const std::string record = OnlyRecord();
  GetParam().apply(record, KeyFile());
  // Both snapshots are taken after the damage, so the comparisons at the end show that Load
  // neither repaired nor rewrote what it could not read.
  const std::string record_before = ReadFile(record);
  const std::string key_before = ReadFile(KeyFile());

  std::string loaded = "untouched";
  ::testing::internal::CaptureStderr();
  const SecretStatus status = Load(kProfile, &loaded);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, SecretStatus::kUnreadable);
  EXPECT_EQ(loaded, "");
  // The message has to name the folder, so that the user can find the files concerned.
  EXPECT_NE(err.find(StoreFolder()), std::string::npos) << err;
  EXPECT_EQ(err.find(password), std::string::npos) << err;
  EXPECT_EQ(ReadFile(record), record_before);
  EXPECT_EQ(ReadFile(KeyFile()), key_before);
}

// The cases follow the record's layout: byte 0 is in the header, byte 10 in the nonce, the last
// byte in the sealed text. Cutting at 40 leaves header and nonce whole but only 8 bytes of sealed
// text. The wrong key has the proper 32 bytes, so its length does not give it away.
INSTANTIATE_TEST_SUITE_P(
    FileStore, FileStoreDamage,
    ::testing::Values(
        Damage{"sealed_byte_flipped", [](const std::string &r, const std::string &) { FlipByte(r, 1); }},
        Damage{"nonce_byte_flipped",
               [](const std::string &r, const std::string &) {
                 std::string b = ReadFile(r);
                 b[10] ^= 0x40;
                 WriteFile(r, b);
               }},
        Damage{"header_not_ours",
               [](const std::string &r, const std::string &) {
                 std::string b = ReadFile(r);
                 b[0] = 'X';
                 WriteFile(r, b);
               }},
        Damage{"truncated", [](const std::string &r, const std::string &) { WriteFile(r, ReadFile(r).substr(0, 40)); }},
        Damage{"emptied", [](const std::string &r, const std::string &) { WriteFile(r, ""); }},
        Damage{"grown_huge", [](const std::string &r,
                                const std::string &) { WriteFile(r, ReadFile(r) + std::string(1 << 16, 'z')); }},
        Damage{"wrong_key", [](const std::string &, const std::string &k) { WriteFile(k, std::string(32, '\x5a')); }},
        Damage{"short_key", [](const std::string &, const std::string &k) { WriteFile(k, "short"); }},
        Damage{"key_missing", [](const std::string &, const std::string &k) { std::filesystem::remove(k); }}),
    [](const auto &p) { return std::string(p.param.label); });

TEST_F(FileStore, a_symlink_planted_at_the_key_is_not_followed) {
  // Before the first store: the link points at a file of the attacker's
  // choice, which must neither be read as the key nor written.
  std::filesystem::create_directories(StoreFolder());
  // The folder was made under the umask, so its mode is set here to the one the store itself uses.
  // That leaves the link as the only thing out of order.
  chmod(StoreFolder().c_str(), 0700);
  const std::string bait = root_ + "/bait";
  // Has the length of a valid key, so a refusal cannot be put down to the size of the file.
  WriteFile(bait, std::string(32, 'b'));
  std::filesystem::create_symlink(bait, KeyFile());
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(store_.Store(kProfile, "pw"));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("symbolic link"), std::string::npos);
  EXPECT_EQ(ReadFile(bait), std::string(32, 'b'));
  EXPECT_TRUE(std::filesystem::is_symlink(KeyFile()));

  // A link planted over a real key after a store is not read either.
  std::filesystem::remove(KeyFile());
  ASSERT_TRUE(store_.Store(kProfile, "pw"));
  // The real key now lies behind the link. Following it would open the record, so kUnreadable
  // shows that the link itself was refused.
  std::filesystem::rename(KeyFile(), bait);
  std::filesystem::create_symlink(bait, KeyFile());
  std::string password;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Load(kProfile, &password), SecretStatus::kUnreadable);
  ::testing::internal::GetCapturedStderr();
}

TEST_F(FileStore, a_symlink_planted_at_the_record_is_not_followed) {
  ASSERT_TRUE(store_.Store(kProfile, "pw"));
  const std::string record = OnlyRecord();
  const std::string bait = root_ + "/bait";
  std::filesystem::rename(record, bait);  // a valid record, behind a link
  const std::string bait_bytes = ReadFile(bait);
  std::filesystem::create_symlink(bait, record);

  std::string password;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Load(kProfile, &password), SecretStatus::kUnreadable);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("symbolic link"), std::string::npos);

  // Storing replaces the link itself; the file it pointed at stays as it was.
  ASSERT_TRUE(store_.Store(kProfile, "new"));
  // The profile is the same, so the new record takes the same name and lands where the link was.
  EXPECT_FALSE(std::filesystem::is_symlink(record));
  EXPECT_EQ(ReadFile(bait), bait_bytes);
  EXPECT_EQ(Load(kProfile, &password), SecretStatus::kFound);
  EXPECT_EQ(password, "new");
}

TEST_F(FileStore, a_folder_open_to_others_is_tightened_with_a_message) {
  ASSERT_TRUE(store_.Store(kProfile, "pw"));
  ASSERT_EQ(chmod(StoreFolder().c_str(), 0755), 0);
  ASSERT_EQ(chmod(KeyFile().c_str(), 0644), 0);
  std::string password;
  ::testing::internal::CaptureStderr();
  // Modes that are too open do not fail the read: the password is still returned, and the read
  // itself sets both modes back.
  EXPECT_EQ(Load(kProfile, &password), SecretStatus::kFound);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("0700"), std::string::npos) << err;
  EXPECT_NE(err.find("0600"), std::string::npos) << err;
  EXPECT_EQ(ModeOf(StoreFolder()), 0700);
  EXPECT_EQ(ModeOf(KeyFile()), 0600);
  EXPECT_EQ(password, "pw");
}

TEST_F(FileStore, a_damaged_key_is_never_replaced_by_a_store) {
  // A new key would make every other profile's record unreadable for good.
  ASSERT_TRUE(store_.Store("/other.ini", "other"));
  WriteFile(KeyFile(), "short");
  ::testing::internal::CaptureStderr();
  // kProfile has no record yet, so one written in spite of the bad key would raise the file count
  // below to three.
  EXPECT_FALSE(store_.Store(kProfile, "pw"));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("secret.key"), std::string::npos);
  EXPECT_EQ(ReadFile(KeyFile()), "short");
  EXPECT_EQ(FilesBelow(StoreFolder()).size(), 2u) << "no record was written";
}

TEST_F(FileStore, the_key_is_shared_and_kept_across_profiles) {
  ASSERT_TRUE(store_.Store("/a.ini", "a"));
  const std::string key = ReadFile(KeyFile());
  ASSERT_TRUE(store_.Store("/b.ini", "b"));
  // The second store must use the key it finds. A fresh one would leave the record of a.ini sealed
  // under a key that no longer exists.
  EXPECT_EQ(ReadFile(KeyFile()), key);
}

// A run killed while it made the key or wrote a record leaves the temporary
// file, a key or a sealed record of mode 0600: the next start removes it,
// whichever form of name it has, and says so.
TEST_F(FileStore, what_a_killed_write_left_is_removed_at_the_next_start) {
  ASSERT_TRUE(store_.Store(kProfile, "pw"));
  // Just the file name, because two of the leftover names below are built around it.
  const std::string record = std::filesystem::path(OnlyRecord()).filename();
  const std::string left[] = {
      ".secret.key.0123456789abcdef.tmp",  // a key being made, as earlier runs named it
      "secret.key.kivro-save-Ab3xYz",
      record + ".kivro-save-Ab3xYz",
      "." + record + ".fedcba9876543210.tmp",
  };
  for (const std::string &name : left) WriteFile(StoreFolder() + "/" + name, std::string(32, 'k'));
  // Ends in .tmp like two of the leftovers but has none of their full forms, so the suffix alone
  // must not be enough to get a file removed.
  WriteFile(StoreFolder() + "/notes.tmp", "not ours");

  ::testing::internal::CaptureStderr();
  std::string password;
  // A read is enough to set off the removal, even on the store object that has already written in
  // this test.
  EXPECT_EQ(Load(kProfile, &password), SecretStatus::kFound);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(password, "pw");
  for (const std::string &name : left) {
    EXPECT_FALSE(std::filesystem::exists(StoreFolder() + "/" + name)) << name;
    EXPECT_NE(said.find(name + ", left by a write of the password store that did not finish"), std::string::npos)
        << said;
  }
  EXPECT_EQ(FilesBelow(StoreFolder()).size(), 3u) << "the key, the record and the stranger's file stay";
}

}  // namespace
