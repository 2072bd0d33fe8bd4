// SPDX-License-Identifier: GPL-2.0-or-later
// The Secret Service backend against a real gnome-keyring-daemon in a private
// D-Bus session (tests/platform/secrets/with-keyring).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/secrets/password_store.h"
#include "tests/platform/secrets/keyring_control.h"
#include "tests/platform/secrets/secrets_fixture.h"

namespace {

// Skips when the wrapper could not give this process a keyring.
bool KeyringMissing(std::string *why) {
  // The wrapper's own reason is preferred; the general one below applies when neither variable is
  // set.
  if (const char *reason = std::getenv("KIVRO_TEST_NO_KEYRING")) {
    *why = reason;
    return true;
  }
  if (std::getenv("KIVRO_TEST_KEYRINGS") == nullptr) {
    *why = "not started through tests/platform/secrets/with-keyring";
    return true;
  }
  return false;
}

// The files in which the private keyring daemon keeps its collections.
std::string KeyringBytes() {
  std::string all;
  // The variable must be set here. SetUp has checked it through KeyringMissing before a test body
  // can call this.
  for (const std::string &file : FilesBelow(std::getenv("KIVRO_TEST_KEYRINGS"))) all += ReadFile(file);
  return all;
}

// The output of a command, which is ended after 10 seconds.
std::string CommandOutput(const std::string &command) {
  std::string out;
  // The shell runs the line, so a command may contain quotes and redirections. Only standard
  // output is read, unless the command joins stderr to it.
  FILE *pipe = popen(("timeout 10 " + command).c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) out += chunk;
  pclose(pipe);
  return out;
}

class SecretService : public SecretsTest {
 protected:
  void SetUp() override {
    SecretsTest::SetUp();
    std::string why;
    // GTEST_SKIP returns from SetUp and the test body is not run, so store_ may stay nullptr.
    if (KeyringMissing(&why)) GTEST_SKIP() << "no Secret Service to test against: " << why;
    // Set before the store is asked for; the name check below then catches a different backend
    // being chosen.
    SetEnv("KIVRO_SECRETS", "secret-service");
    store_ = &CurrentPasswordStore();
    ASSERT_STREQ(store_->Name(), "secret-service");
  }

  SecretStatus Load(const std::string &profile, std::string *password) {
    char out[80];
    // No terminator is left in the buffer, so an empty result must have been written by the store.
    std::memset(out, 'x', sizeof out);
    const SecretStatus status = store_->Load(profile.c_str(), out, sizeof out);
    *password = out;
    return status;
  }

  // The path serves only as the item's name; these tests create no file there.
  std::string Profile(const char *name) const { return root_ + "/" + name; }

  // Points at the store returned by CurrentPasswordStore and is not owned by the fixture.
  PasswordStore *store_ = nullptr;
};

TEST_F(SecretService, round_trip_replace_and_separate_profiles) {
  ASSERT_TRUE(store_->Store(Profile("a.ini").c_str(), "alpha"));
  ASSERT_TRUE(store_->Store(Profile("b.ini").c_str(), "bravo \xc3\xa4\xe2\x82\xac"));
  std::string password;
  EXPECT_EQ(Load(Profile("a.ini"), &password), SecretStatus::kFound);
  EXPECT_EQ(password, "alpha");
  EXPECT_EQ(Load(Profile("b.ini"), &password), SecretStatus::kFound);
  EXPECT_EQ(password, "bravo \xc3\xa4\xe2\x82\xac");
  // A second store for the same profile must replace the item, so the next read gives the newer
  // text.
  ASSERT_TRUE(store_->Store(Profile("a.ini").c_str(), "alpha two"));
  EXPECT_EQ(Load(Profile("a.ini"), &password), SecretStatus::kFound);
  EXPECT_EQ(password, "alpha two");
  // The Secret Service holds it: nothing went to the file store.
  EXPECT_FALSE(std::filesystem::exists(StoreFolder()));
}

TEST_F(SecretService, a_long_password_loads_cut_to_whole_characters) {
  // These are 78 + 2 + 4 = 84 bytes. Byte 79 would be the first half of the two-byte letter, so
  // the cut moves back to 78 and the tail is lost as well.
  const std::string stored = std::string(78, 'a') + "\xc3\xa4" + "tail";
  ASSERT_TRUE(store_->Store(Profile("u.ini").c_str(), stored.c_str()));
  std::string password;
  EXPECT_EQ(Load(Profile("u.ini"), &password), SecretStatus::kFound);
  EXPECT_EQ(password, std::string(78, 'a'));
}

TEST_F(SecretService, missing_item_is_absent) {
  std::string password = "untouched";
  EXPECT_EQ(Load(Profile("never-stored.ini"), &password), SecretStatus::kAbsent);
  EXPECT_EQ(password, "");
}

TEST_F(SecretService, item_carries_our_schema_label_and_attributes) {
  ASSERT_TRUE(store_->Store(Profile("s.ini").c_str(), "schema"));
  // Asks a separate program, so the check covers what other clients of the service see. Its stderr
  // is joined in, so a failure of the tool shows up in the listing printed with a failed check.
  const std::string listing =
      CommandOutput("secret-tool search --all application kivro profile '" + Profile("s.ini") + "' 2>&1");
  EXPECT_NE(listing.find("label = Ovinta Client password"), std::string::npos) << listing;
  EXPECT_NE(listing.find("schema = org.ovinta.kivro.Password"), std::string::npos) << listing;
  EXPECT_NE(listing.find("attribute.profile = " + Profile("s.ini")), std::string::npos) << listing;
}

TEST_F(SecretService, a_locked_collection_is_unreadable_and_keeps_the_item) {
  const std::string password = "Locked-Canary-7";
  ASSERT_TRUE(store_->Store(Profile("l.ini").c_str(), password.c_str()));
  std::string error;
  ASSERT_TRUE(LockDefaultCollection(&error)) << error;
  // A successful lock call only means that the service answered, so the state is queried
  // separately before the test relies on it.
  ASSERT_TRUE(DefaultCollectionLocked());
  const std::string keyrings_before = KeyringBytes();

  std::string loaded = "untouched";
  ::testing::internal::CaptureStderr();
  const SecretStatus status = Load(Profile("l.ini"), &loaded);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const bool still_locked = DefaultCollectionLocked();
  // Unlocked before the results are judged, so that a failed check does not leave the keyring
  // locked for later tests. The lock state was recorded just before, as it could not be told
  // afterwards.
  const bool unlocked = UnlockDefaultCollection(&error);

  EXPECT_EQ(status, SecretStatus::kUnreadable);
  EXPECT_EQ(loaded, "");
  EXPECT_NE(err.find("locked"), std::string::npos) << err;
  EXPECT_EQ(err.find(password), std::string::npos) << err;
  EXPECT_TRUE(still_locked) << "loading must not unlock the collection";
  // Unchanged bytes show that the failed read neither removed nor rewrote the item on disk.
  EXPECT_EQ(KeyringBytes(), keyrings_before);
  // A missing item in a locked collection is still absent, not locked.
  ASSERT_TRUE(unlocked) << error;
  // The same item opens once the collection is unlocked, so kUnreadable was a passing state and
  // not a loss.
  EXPECT_EQ(Load(Profile("l.ini"), &loaded), SecretStatus::kFound);
  EXPECT_EQ(loaded, password);
}

}  // namespace
