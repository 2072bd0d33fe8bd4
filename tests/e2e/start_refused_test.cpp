// SPDX-License-Identifier: GPL-2.0-or-later
// Starts that are refused: bad settings in the environment end the start with
// code 2, an instance lock that cannot be trusted with code 1; either says
// why, and nothing is sent to the service.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"

namespace {

const char kIpAnswer[] = R"(answer HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n127.0.0.1)";

// Every query answered, every update set: a start that went on would be seen.
std::string AnsweringService() { return std::string("default 8245 ") + kIpAnswer + "\ndefault 80 " + kIpAnswer + "\n"; }

// A stored success with another address: a start that goes on sends an update at once.
std::vector<std::string> UpdatingProfile() {
  return {"Login=demo",     std::string("Password=") + kDemoPassword,
          "Hostname=demo",  "Domain=kivro.test",
          "Device=lo",      "Proxy=Y",
          "Nat=Y",          "Daemon=Y",
          "Interval=0",     "LastUpdate=1",
          "LastIP=10.9.8.7"};
}

class StartRefusedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(box_.profile(), ProfileText(UpdatingProfile()));
    ASSERT_TRUE(fake_.Start(AnsweringService())) << ReadFile(box_.service() + "/fake.err");
  }
  /// Starts the program and waits (guarded) for its end: the exit code, or -1.
  int Run(const std::vector<std::string> &extra_env) {
    if (!client_.Launch("/HIDE", extra_env, 2)) return -1;
    int code = -1;
    return client_.process().WaitExit(Ms(10000), &code) ? code : -1;
  }

  Sandbox box_;
  FakeServiceProcess fake_{box_};
  Client client_{box_};
};

struct BadSettingCase {
  const char *name;
  std::string entry;     // NAME=value
  std::string variable;  // named in the message
};

class BadEnvironmentTest : public StartRefusedTest, public ::testing::WithParamInterface<BadSettingCase> {};

TEST_P(BadEnvironmentTest, ends_with_code_2_before_anything_is_read_or_sent) {
  const BadSettingCase &c = GetParam();
  const std::string profile = ReadFile(box_.profile());
  EXPECT_EQ(Run({c.entry}), 2) << client_.Stderr();
  EXPECT_NE(client_.Stderr().find(c.variable), std::string::npos) << client_.Stderr();
  EXPECT_TRUE(fake_.Requests().empty()) << "the program talked to the service";
  EXPECT_EQ(ReadFile(box_.profile()), profile) << "the profile was written";
  EXPECT_EQ(ModeOf(box_.profile() + ".lock"), -1) << "the start went as far as the instance lock";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BadEnvironmentTest,
    ::testing::Values(BadSettingCase{"host_too_long", "KIVRO_SERVICE_HOST=" + std::string(254, 'h'),
                                     "KIVRO_SERVICE_HOST"},
                      BadSettingCase{"host_with_a_space", "KIVRO_SERVICE_HOST=local host", "KIVRO_SERVICE_HOST"},
                      BadSettingCase{"host_empty", "KIVRO_SERVICE_HOST=", "KIVRO_SERVICE_HOST"},
                      BadSettingCase{"timeout_zero", "KIVRO_NET_TIMEOUT=0", "KIVRO_NET_TIMEOUT"},
                      BadSettingCase{"timeout_negative", "KIVRO_NET_TIMEOUT=-1", "KIVRO_NET_TIMEOUT"},
                      BadSettingCase{"timeout_words", "KIVRO_NET_TIMEOUT=abc", "KIVRO_NET_TIMEOUT"},
                      BadSettingCase{"timeout_beyond_an_hour", "KIVRO_NET_TIMEOUT=3601", "KIVRO_NET_TIMEOUT"},
                      BadSettingCase{"timeout_fraction", "KIVRO_NET_TIMEOUT=1.5", "KIVRO_NET_TIMEOUT"},
                      BadSettingCase{"unknown_store", "KIVRO_SECRETS=keyring", "KIVRO_SECRETS"}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

// ---- The instance lock ------------------------------------------------------

struct LockCase {
  const char *name;
  // Prepares the sandbox; may add environment entries. False when it cannot.
  bool (*plant)(const Sandbox &box, std::vector<std::string> *env, std::string *mounted);
  const char *said;
};

class UntrustedLockTest : public StartRefusedTest, public ::testing::WithParamInterface<LockCase> {
 protected:
  void TearDown() override {
    if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
  }
  std::string mounted_;
};

TEST_P(UntrustedLockTest, ends_with_code_1_and_says_why) {
  const LockCase &c = GetParam();
  std::vector<std::string> env;
  ASSERT_TRUE(c.plant(box_, &env, &mounted_)) << std::strerror(errno);
  EXPECT_EQ(Run(env), 1) << "went on without the lock:\n" << client_.Stderr();
  EXPECT_NE(client_.Stderr().find(c.said), std::string::npos) << client_.Stderr();
  EXPECT_NE(client_.Stderr().find("not starting without it"), std::string::npos) << client_.Stderr();
  EXPECT_TRUE(fake_.Requests().empty()) << "the program talked to the service";
}

bool PlantLink(const Sandbox &box, std::vector<std::string> *, std::string *) {
  return symlink((box.root() + "/elsewhere").c_str(), (box.profile() + ".lock").c_str()) == 0;
}

bool PlantFolder(const Sandbox &box, std::vector<std::string> *, std::string *) {
  return mkdir((box.profile() + ".lock").c_str(), 0700) == 0;
}

bool PlantFifo(const Sandbox &box, std::vector<std::string> *, std::string *) {
  return mkfifo((box.profile() + ".lock").c_str(), 0600) == 0;
}

// Root writes into any folder whatever its mode: a read-only mount of the
// profile's folder (in the test's own mount namespace) is what keeps it out.
bool MakeFolderReadOnly(const Sandbox &box, std::vector<std::string> *, std::string *mounted) {
  const std::string folder = box.profile_folder();
  if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  *mounted = folder;
  return mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// A profile whose name is as long as a name may be but for the lock's ".lock".
bool LongProfileName(const Sandbox &box, std::vector<std::string> *env, std::string *) {
  const std::string profile = box.profile_folder() + "/" + std::string(252, 'p');
  WriteFile(profile, ProfileText(UpdatingProfile()));
  env->push_back("KIVRO_PROFILE=" + profile);
  return ModeOf(profile) != -1;
}

// A file where the profile's folder, and so the lock's, should be.
bool PlantFileAsFolder(const Sandbox &box, std::vector<std::string> *env, std::string *) {
  const std::string file = box.root() + "/not-a-folder";
  WriteFile(file, "");
  env->push_back("KIVRO_PROFILE=" + file + "/user.ini");
  return ModeOf(file) != -1;
}

INSTANTIATE_TEST_SUITE_P(
    Locks, UntrustedLockTest,
    ::testing::Values(LockCase{"link_planted", PlantLink, "is a symbolic link"},
                      LockCase{"folder_planted", PlantFolder, "cannot be opened (Is a directory)"},
                      LockCase{"fifo_planted", PlantFifo, "is not a regular file"},
                      LockCase{"read_only_folder", MakeFolderReadOnly, "cannot be opened (Read-only file system)"},
                      LockCase{"path_too_long", LongProfileName, "cannot be opened (File name too long)"},
                      LockCase{"file_in_the_folder_s_place", PlantFileAsFolder, "(Not a directory)"}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

}  // namespace
