// Secrets kept: after every path that saves, the password is in clear (or in
// its encoded form) in no file the program may write, in no line of standard
// error and in no argument or environment entry of the process; the files
// that hold settings and the protected form are private; planted symbolic
// links are not followed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_fixture.h"

namespace {

const std::string kSetLine = std::string(kDemoName) + " set to 127.0.0.1.";

std::vector<std::string> Needles() { return {kDemoPassword, PercentEncoded(kDemoPassword)}; }

std::string Joined(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &l : lines) text += "  " + l + "\n";
  return text;
}

// Where the password must never be found in clear, whatever the program did.
void ExpectNoClearPassword(const Sandbox &box, const Client &client, const char *when) {
  SCOPED_TRACE(when);
  for (const std::string &needle : Needles()) {
    const auto files = FilesHolding(box.ProgramFolders(), needle);
    EXPECT_TRUE(files.empty()) << "\"" << needle << "\" in clear in:\n" << Joined(files);
    EXPECT_EQ(client.Stderr().find(needle), std::string::npos) << "in standard error:\n" << client.Stderr();
  }
}

void ExpectPrivateFiles(const Sandbox &box) {
  EXPECT_EQ(ModeOf(box.profile()), 0600) << "the profile";
  EXPECT_EQ(ModeOf(box.profile_folder()), 0700);
  EXPECT_EQ(ModeOf(box.store_folder()), 0700) << "the password store's folder";
  EXPECT_EQ(ModeOf(box.data_home()), 0700) << "made by the program on its way to the store";
  EXPECT_EQ(ModeOf(box.store_folder() + "/secret.key"), 0600);
  int records = 0;
  for (const auto &entry : std::filesystem::directory_iterator(box.store_folder())) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 7 && name.ends_with(".secret")) {
      ++records;
      EXPECT_EQ(ModeOf(entry.path().string()), 0600) << name;
    }
  }
  EXPECT_EQ(records, 1) << "one protected record for the one profile";
}

void ExpectNothingInProcess(pid_t pid) {
  for (const char *what : {"cmdline", "environ"}) {
    const auto entries = ProcEntries(pid, what);
    EXPECT_FALSE(entries.empty()) << what << " could not be read";
    for (const std::string &entry : entries)
      for (const std::string &needle : Needles())
        EXPECT_EQ(entry.find(needle), std::string::npos) << "/proc/PID/" << what << ": " << entry;
  }
}

struct SavePath {
  const char *name;
  bool manual;    // a first start and a SIGUSR1 update; else the demo's background update
  int signal;     // what ends the run
};

class SecretsKeptTest : public ::testing::TestWithParam<SavePath> {
 protected:
  Sandbox box_;
  ReferenceService service_{box_};
  Client client_{box_};
};

TEST_P(SecretsKeptTest, PasswordIsNowhereInClearAfterTheSave) {
  const SavePath &path = GetParam();
  ASSERT_TRUE(service_.Start(kDemoPassword));
  std::vector<std::string> profile = {"Login=demo", std::string("Password=") + kDemoPassword, "Hostname=demo",
                                      "Domain=kivro.test", "Device=lo", "Proxy=N", "Nat=Y", "Daemon=Y",
                                      "Interval=0"};
  if (!path.manual) {
    profile.push_back("LastUpdate=1");
    profile.push_back("LastIP=10.1.2.3");
  }
  // A profile left readable by others: the first save makes it private.
  WriteFile(box_.profile(), ProfileText(profile), 0644);
  ASSERT_EQ(FilesHolding(box_.ProgramFolders(), kDemoPassword).size(), 1u) << "the scan misses the seeded profile";

  ASSERT_TRUE(client_.Start("/HIDE"));
  ExpectNothingInProcess(client_.pid());
  if (path.manual) {
    ASSERT_TRUE(client_.ManualUpdate([&] { return client_.Stderr().find(kSetLine) != std::string::npos; }))
        << client_.Stderr();
    // The manual update saved: the clear password is gone while it runs on.
    ASSERT_TRUE(WaitUntil([&] { return ReadIniGroup(box_.profile(), "kivro").count("Password") == 0; }, Ms(3000)));
    ExpectNoClearPassword(box_, client_, "after the manual update");
    ExpectNothingInProcess(client_.pid());
  } else {
    ASSERT_TRUE(client_.WaitForStderr(kSetLine, Ms(8000))) << client_.Stderr();
  }
  EXPECT_EQ(service_.CountLog("-> status=1"), 1) << service_.Log();

  EXPECT_EQ(client_.Stop(path.signal), 0) << client_.Stderr();
  EXPECT_EQ(ReadIniGroup(box_.profile(), "kivro").at("LastIP"), "127.0.0.1") << "not saved";
  ExpectNoClearPassword(box_, client_, "after the end");
  ExpectPrivateFiles(box_);
}

INSTANTIATE_TEST_SUITE_P(SavePaths, SecretsKeptTest,
                         ::testing::Values(SavePath{"background_sigterm", false, SIGTERM},
                                           SavePath{"background_sigint", false, SIGINT},
                                           SavePath{"background_sighup", false, SIGHUP},
                                           SavePath{"manual_sigusr1", true, SIGTERM}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

// Links planted where the program writes: neither is followed.
class PlantedLinkTest : public ::testing::Test {
 protected:
  Sandbox box_;
  Client client_{box_};
};

TEST_F(PlantedLinkTest, ErrorFileLinkIsNotFollowedForAnAnswerWithoutStatus) {
  const std::string victim = box_.root() + "/victim.txt";
  WriteFile(victim, "the victim's own text\n", 0644);
  ASSERT_EQ(symlink(victim.c_str(), (box_.work() + "/kivro.err").c_str()), 0);

  FakeServiceProcess fake(box_);
  const std::string ip = R"(answer HTTP/1.0 200 OK\r\n\r\n127.0.0.1)";
  ASSERT_TRUE(fake.Start("default 8245 " + ip + "\ndefault 80 " + ip + "\n80 " + ip + "\n80 " + ip +
                         "\n80 answer HTTP/1.0 200 OK\\r\\n\\r\\nno status in here\n"));
  WriteFile(box_.profile(),
            ProfileText({"Login=demo", std::string("Password=") + kDemoPassword, "Hostname=demo",
                         "Domain=kivro.test", "Device=lo", "Proxy=N", "Nat=Y", "Daemon=Y", "Interval=0",
                         "LastUpdate=1", "LastIP=10.1.2.3"}));
  ASSERT_TRUE(client_.Start("/HIDE"));
  ASSERT_TRUE(client_.WaitForStderr("Error info saved in kivro.err.", Ms(8000))) << client_.Stderr();
  EXPECT_NE(client_.Stderr().find("could not be saved in kivro.err: it is a symbolic link"), std::string::npos)
      << client_.Stderr();
  EXPECT_EQ(client_.Stop(SIGTERM), 0);

  EXPECT_EQ(ReadFile(victim), "the victim's own text\n");
  EXPECT_EQ(ModeOf(victim), 0644);
  struct stat st {};
  ASSERT_EQ(lstat((box_.work() + "/kivro.err").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
  ExpectNoClearPassword(box_, client_, "after the end");
}

TEST_F(PlantedLinkTest, ProfileLinkIsNeitherFollowedNorWritten) {
  // The victim is a profile the program would gladly load and rewrite.
  const std::string victim = box_.root() + "/victim.ini";
  const std::string victim_text =
      ProfileText({"Login=victim", "Hostname=victim", "Domain=kivro.test", "Device=lo", "Proxy=N", "Nat=N",
                   "Daemon=Y", "Interval=0", "LastUpdate=1", "LastIP=10.1.2.3"});
  WriteFile(victim, victim_text, 0644);
  ASSERT_EQ(symlink(victim.c_str(), box_.profile().c_str()), 0);

  ASSERT_TRUE(client_.Start("/HIDE"));
  ASSERT_TRUE(client_.WaitForStderr("is a symbolic link", Ms(5000))) << client_.Stderr();
  EXPECT_NE(client_.Stderr().find(box_.profile()), std::string::npos) << "the message names the profile";
  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();

  EXPECT_EQ(ReadFile(victim), victim_text);
  EXPECT_EQ(ModeOf(victim), 0644);
  struct stat st {};
  ASSERT_EQ(lstat(box_.profile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
}

}  // namespace
