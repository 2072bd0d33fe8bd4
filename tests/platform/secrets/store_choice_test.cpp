// SPDX-License-Identifier: GPL-2.0-or-later
// Which backend CurrentPasswordStore picks from KIVRO_SECRETS and the session
// bus. StoreChoice runs in a private session with a keyring (with-keyring),
// StoreChoiceBareBus in a session bus that offers no Secret Service.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/secrets/password_store.h"
#include "tests/platform/secrets/secrets_fixture.h"

namespace {

// Checks which store CurrentPasswordStore hands out for an environment, and what becomes of a
// password when that store has no answer or refuses it. The fixtures build on SecretsTest and skip
// when the environment they were started in is not the one they need. A test first sets its
// variables, then has the choice made anew by SetPasswordStore(nullptr), either through Choice or
// in SetUp, and then stores and loads through the result.
class StoreChoice : public SecretsTest {
 protected:
  void SetUp() override {
    // The base goes first because it makes root_ and the private HOME. A skip below returns from
    // SetUp and leaves out the test body, but TearDown still runs and needs that state.
    SecretsTest::SetUp();
    if (const char *reason = std::getenv("KIVRO_TEST_NO_KEYRING")) {
      GTEST_SKIP() << "no Secret Service to test against: " << reason;
    }
    if (std::getenv("KIVRO_TEST_KEYRINGS") == nullptr) {
      GTEST_SKIP() << "not started through tests/platform/secrets/with-keyring";
    }
  }

  // Takes the bus away: no address and an empty runtime folder.
  void NoBus() {
    // Removing the address is not enough: a socket named bus in the runtime folder counts as a bus
    // too, so that folder is replaced by an empty one. Both changes last until TearDown or until a
    // later SetEnv.
    SetEnv("DBUS_SESSION_BUS_ADDRESS", nullptr);
    const std::string runtime = root_ + "/runtime";
    std::filesystem::create_directories(runtime);
    SetEnv("XDG_RUNTIME_DIR", runtime.c_str());
  }

  std::string Choice() {
    // Without this the choice made before the last SetEnv could still be the current one, and the
    // test would read an old answer.
    SetPasswordStore(nullptr);
    return CurrentPasswordStore().Name();
  }
};

struct ForcedCase {
  const char *label;
  const char *value;     // KIVRO_SECRETS, nullptr for unset
  const char *expected;  // Name() of the choice
  bool message;          // a complaint about the value on stderr
};

class StoreChoiceForced : public StoreChoice, public ::testing::WithParamInterface<ForcedCase> {};

TEST_P(StoreChoiceForced, on_a_bus_with_a_secret_service) {
  const ForcedCase &c = GetParam();
  // A null value unsets the variable, which the first case needs. It is set before Choice, as that
  // is where the value is read.
  SetEnv("KIVRO_SECRETS", c.value);
  ::testing::internal::CaptureStderr();
  const std::string name = Choice();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(name, c.expected);
  // An equality and not a plain search, so that the accepted values are also shown to leave the
  // variable unmentioned on stderr.
  EXPECT_EQ(err.find("KIVRO_SECRETS") != std::string::npos, c.message) << err;
}

// The label becomes the last part of the test name, so it must be unique and made of letters,
// digits and underscores. Unknown values, "FILE" among them, give the automatic choice and a
// complaint.
INSTANTIATE_TEST_SUITE_P(StoreChoice, StoreChoiceForced,
                         ::testing::Values(ForcedCase{"automatic", nullptr, "secret-service", false},
                                           ForcedCase{"empty_is_automatic", "", "secret-service", false},
                                           ForcedCase{"file", "file", "file", false},
                                           ForcedCase{"secret_service", "secret-service", "secret-service", false},
                                           ForcedCase{"unknown_value", "keyring", "secret-service", true},
                                           ForcedCase{"case_matters", "FILE", "secret-service", true}),
                         [](const auto &p) { return std::string(p.param.label); });

TEST_F(StoreChoice, forced_file_keeps_the_password_in_the_file) {
  SetEnv("KIVRO_SECRETS", "file");
  // An assertion, so that the test ends here and does not put its password into the keyring when
  // the choice is wrong.
  ASSERT_STREQ(CurrentPasswordStore().Name(), "file");
  ASSERT_TRUE(CurrentPasswordStore().Store((root_ + "/p.ini").c_str(), "in-file"));
  EXPECT_TRUE(std::filesystem::exists(StoreFolder() + "/secret.key"));
}

TEST_F(StoreChoice, without_a_bus_the_file_is_chosen) {
  NoBus();
  EXPECT_EQ(Choice(), "file");
}

TEST_F(StoreChoice, a_password_kept_in_the_file_by_a_run_without_a_bus_is_found_on_the_desktop) {
  const std::string profile = root_ + "/p.ini";
  const std::string other = root_ + "/other.ini";
  // A run without a session bus keeps the password in the file.
  const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_NE(address, nullptr);
  // Copied before NoBus changes the variable, since the pointer from getenv need not stay valid
  // after that.
  const std::string bus = address;
  NoBus();
  ASSERT_EQ(Choice(), "file");
  ASSERT_TRUE(CurrentPasswordStore().Store(profile.c_str(), "kept-in-file"));

  // A later run on the desktop chooses the Secret Service, which has none.
  SetEnv("DBUS_SESSION_BUS_ADDRESS", bus.c_str());
  // The choice is now the Secret Service, yet the Load below must find what the file store kept.
  // This shows that an absent answer there leads on to the file.
  ASSERT_EQ(Choice(), "secret-service");
  char out[80] = "";
  EXPECT_EQ(CurrentPasswordStore().Load(profile.c_str(), out, sizeof out), SecretStatus::kFound);
  EXPECT_STREQ(out, "kept-in-file");
  // A profile neither store knows is still absent.
  EXPECT_EQ(CurrentPasswordStore().Load(other.c_str(), out, sizeof out), SecretStatus::kAbsent);
  EXPECT_STREQ(out, "");
  // From then on the Secret Service holds it, and its answer comes first.
  ASSERT_TRUE(CurrentPasswordStore().Store(profile.c_str(), "now-in-keyring"));
  EXPECT_EQ(CurrentPasswordStore().Load(profile.c_str(), out, sizeof out), SecretStatus::kFound);
  EXPECT_STREQ(out, "now-in-keyring");
}

TEST_F(StoreChoice, the_default_bus_socket_counts_as_a_bus) {
  const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_NE(address, nullptr);
  const std::string text = address;
  const std::size_t at = text.find("unix:path=");
  if (at == std::string::npos) GTEST_SKIP() << "bus address is not a unix path: " << text;
  // The 10 is the length of "unix:path=". In "unix:path=/tmp/b,guid=1" the comma is at 16, so 16 -
  // 0 - 10 gives the 6 characters of "/tmp/b". Without a comma the count is larger than the rest,
  // and substr takes all of it.
  const std::string socket_path = text.substr(at + 10, text.find(',', at) - at - 10);
  NoBus();
  // Comes after NoBus, which makes the runtime folder and removes the address. The link is then
  // the one way left to the bus.
  std::filesystem::create_symlink(socket_path, root_ + "/runtime/bus");
  EXPECT_EQ(Choice(), "secret-service");
}

TEST_F(StoreChoice, forced_secret_service_without_a_bus_never_falls_back_to_the_file) {
  NoBus();
  SetEnv("KIVRO_SECRETS", "secret-service");
  ::testing::internal::CaptureStderr();
  PasswordStore &store = CurrentPasswordStore();
  // The text put in beforehand shows that a failing Load empties the buffer and does not leave old
  // content to be taken for a password.
  char out[80] = "untouched";
  const SecretStatus status = store.Load((root_ + "/p.ini").c_str(), out, sizeof out);
  const bool stored = store.Store((root_ + "/p.ini").c_str(), "Fallback-Canary");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, SecretStatus::kUnreadable);
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(stored);
  EXPECT_NE(err.find("no session bus"), std::string::npos) << err;
  // The password is a word that occurs nowhere else, so finding it in the messages could only mean
  // that Store printed it.
  EXPECT_EQ(err.find("Fallback-Canary"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(StoreFolder()));
}

// A store of the test's own, to show that SetPasswordStore wins.
class RecordingStore : public PasswordStore {
 public:
  SecretStatus Load(const char *, char *out, std::size_t) override {
    ++loads_;
    // Writes the terminator without looking at the size, so a caller must pass at least one byte.
    out[0] = '\0';
    return SecretStatus::kAbsent;
  }
  bool Store(const char *, const char *) override { return true; }
  const char *Name() const override { return "recording"; }
  int loads_ = 0;
};

TEST(StoreChoiceGiven, a_given_store_wins_until_it_is_taken_back) {
  RecordingStore recording;
  SetPasswordStore(&recording);
  char out[8];
  CurrentPasswordStore().Load("/p.ini", out, sizeof out);
  EXPECT_EQ(recording.loads_, 1);
  EXPECT_STREQ(CurrentPasswordStore().Name(), "recording");
  // Taken back before recording goes out of scope, since SetPasswordStore was given its address.
  SetPasswordStore(nullptr);
  EXPECT_STRNE(CurrentPasswordStore().Name(), "recording");
}

// Run by dbus-run-session with a bus configuration that offers no services.
class StoreChoiceBareBus : public SecretsTest {
 protected:
  void SetUp() override {
    SecretsTest::SetUp();
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
      GTEST_SKIP() << "needs a session bus without a Secret Service (see CMakeLists.txt)";
    }
  }
};

TEST_F(StoreChoiceBareBus, a_bus_without_a_secret_service_gives_the_file) {
  // No value is forced here, so a bus on which nobody offers the service must lead to the file
  // without an error.
  SetPasswordStore(nullptr);
  EXPECT_STREQ(CurrentPasswordStore().Name(), "file");
  ASSERT_TRUE(CurrentPasswordStore().Store((root_ + "/p.ini").c_str(), "pw"));
  char out[80];
  EXPECT_EQ(CurrentPasswordStore().Load((root_ + "/p.ini").c_str(), out, sizeof out), SecretStatus::kFound);
}

TEST_F(StoreChoiceBareBus, forced_secret_service_says_none_answers) {
  SetEnv("KIVRO_SECRETS", "secret-service");
  ::testing::internal::CaptureStderr();
  PasswordStore &store = CurrentPasswordStore();
  const bool stored = store.Store((root_ + "/p.ini").c_str(), "pw");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(stored);
  // A different message from the one without a bus: here the bus is there but nobody answers on
  // it. The forced choice still leaves the store folder unmade.
  EXPECT_NE(err.find("no Secret Service answers"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(StoreFolder()));
}

// Run by with-keyring-without-collection: a bare bus that starts the Secret
// Service on demand, which then has no collection to store into.
class StoreChoiceNoCollection : public SecretsTest {
 protected:
  void SetUp() override {
    SecretsTest::SetUp();
    if (const char *reason = std::getenv("KIVRO_TEST_NO_KEYRING")) {
      GTEST_SKIP() << "no Secret Service to test against: " << reason;
    }
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
      GTEST_SKIP() << "not started through tests/platform/secrets/with-keyring-without-collection";
    }
  }
};

TEST_F(StoreChoiceNoCollection, a_secret_service_that_refuses_to_store_leaves_the_password_to_the_file) {
  SetPasswordStore(nullptr);
  PasswordStore &store = CurrentPasswordStore();
  // The name is asserted first, because with the file chosen from the start the stores below would
  // succeed without showing any fallback.
  ASSERT_STREQ(store.Name(), "secret-service") << "the Secret Service was not started on demand";
  const std::string profile = root_ + "/p.ini";
  ::testing::internal::CaptureStderr();
  const bool first = store.Store(profile.c_str(), "pw-Zq9-first");
  const bool second = store.Store(profile.c_str(), "pw-Zq9-second");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  EXPECT_NE(err.find("does not exist"), std::string::npos) << "why is not said: " << err;
  // Two stores and one notice: the second fallback is not announced again.
  EXPECT_EQ(CountOf(err, "kept in the file store instead"), 1u) << err;
  EXPECT_EQ(err.find("pw-Zq9"), std::string::npos) << err;
  char out[80] = "";
  EXPECT_EQ(store.Load(profile.c_str(), out, sizeof out), SecretStatus::kFound);
  EXPECT_STREQ(out, "pw-Zq9-second");
  // Both passwords were for one profile, so OnlyRecord also shows that the second store replaced
  // the record and did not add another.
  EXPECT_FALSE(OnlyRecord().empty());
}

}  // namespace
