// SPDX-License-Identifier: GPL-2.0-or-later
// Secrets kept: after every path that saves, the password is in clear (or in
// its encoded form) in no file the program may write, in no line of standard
// error and in no argument or environment entry of the process; the files
// that hold settings and the protected form are private; a symbolic link
// planted at the error file is not followed, one at the profile is the
// user's own and leads to the file that is written; the error file masks the
// password a service echoes and is never said to be saved when it was not; a
// password the store cannot give is never sent as the empty text; the
// process makes no core dump and is closed to the user's other processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/secrets/file_store.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/capabilities.h"
#include "tests/support/percent_encoding.h"

namespace {

const std::string kSetLine = std::string(kDemoName) + " set to 127.0.0.1.";
const std::string kSavedLine =
    std::string("Unknown error trying to set ") + kDemoName + " at localhost, Error info saved in kivro.err.";
const std::string kNotSavedLine = std::string("Unknown error trying to set ") + kDemoName +
                                  " at localhost, the answer could not be saved in kivro.err (";
const std::string kIpAnswer = R"(answer HTTP/1.0 200 OK\r\n\r\n127.0.0.1)";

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
  bool manual;  // a first start and a SIGUSR1 update; else the demo's background update
  int signal;   // what ends the run
};

class SecretsKeptTest : public ::testing::TestWithParam<SavePath> {
 protected:
  Sandbox box_;
  ReferenceService service_{box_};
  Client client_{box_};
};

TEST_P(SecretsKeptTest, password_is_nowhere_in_clear_after_the_save) {
  const SavePath &path = GetParam();
  ASSERT_TRUE(service_.Start(kDemoPassword));
  std::vector<std::string> profile = {"Login=demo",    std::string("Password=") + kDemoPassword,
                                      "Hostname=demo", "Domain=kivro.test",
                                      "Device=lo",     "Proxy=N",
                                      "Nat=Y",         "Daemon=Y",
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
    ASSERT_TRUE(WaitUntil([&] { return ReadIniGroup(box_.profile(), "kivro").count("Password") == 0; }, kSaveGuard));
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

// Links where the program writes.
class PlantedLinkTest : public ::testing::Test {
 protected:
  Sandbox box_;
  Client client_{box_};
};

TEST_F(PlantedLinkTest, error_file_link_is_not_followed_for_an_answer_without_status) {
  const std::string victim = box_.root() + "/victim.txt";
  WriteFile(victim, "the victim's own text\n", 0644);
  ASSERT_EQ(symlink(victim.c_str(), (box_.work() + "/kivro.err").c_str()), 0);

  FakeServiceProcess fake(box_);
  const std::string ip = R"(answer HTTP/1.0 200 OK\r\n\r\n127.0.0.1)";
  ASSERT_TRUE(fake.Start("default 8245 " + ip + "\ndefault 80 " + ip + "\n80 " + ip + "\n80 " + ip +
                         "\n80 answer HTTP/1.0 200 OK\\r\\n\\r\\nno status in here\n"));
  WriteFile(box_.profile(), ProfileText({"Login=demo", std::string("Password=") + kDemoPassword, "Hostname=demo",
                                         "Domain=kivro.test", "Device=lo", "Proxy=N", "Nat=Y", "Daemon=Y", "Interval=0",
                                         "LastUpdate=1", "LastIP=10.1.2.3"}));
  ASSERT_TRUE(client_.Start("/HIDE"));
  ASSERT_TRUE(client_.WaitForStderr(kNotSavedLine, Ms(8000))) << client_.Stderr();
  EXPECT_NE(client_.Stderr().find("could not be saved in kivro.err: it is a symbolic link"), std::string::npos)
      << client_.Stderr();
  EXPECT_EQ(client_.Stderr().find("Error info saved in kivro.err."), std::string::npos)
      << "the answer was said to be saved:\n"
      << client_.Stderr();
  EXPECT_EQ(client_.Stop(SIGTERM), 0);

  EXPECT_EQ(ReadFile(victim), "the victim's own text\n");
  EXPECT_EQ(ModeOf(victim), 0644);
  struct stat st {};
  ASSERT_EQ(lstat((box_.work() + "/kivro.err").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
  ExpectNoClearPassword(box_, client_, "after the end");
}

// A kivro.err that is a second name of another file, open to all: the answer
// goes to a new private file at that name; the other file keeps its bytes and
// its mode.
TEST_F(PlantedLinkTest, error_file_that_is_a_hard_link_is_replaced_not_written_through) {
  const std::string victim = box_.root() + "/victim.txt";
  const std::string error_file = box_.work() + "/kivro.err";
  WriteFile(victim, "the victim's own text\n", 0666);
  ASSERT_EQ(link(victim.c_str(), error_file.c_str()), 0);

  FakeServiceProcess fake(box_);
  ASSERT_TRUE(fake.Start("default 8245 " + kIpAnswer + "\ndefault 80 " + kIpAnswer + "\n80 " + kIpAnswer + "\n80 " +
                         kIpAnswer + "\n80 echo HTTP/1.0 400 Bad Request\\r\\n\\r\\n\n"));
  WriteFile(box_.profile(), ProfileText({"Login=demo", std::string("Password=") + kDemoPassword, "Hostname=demo",
                                         "Domain=kivro.test", "Device=lo", "Proxy=N", "Nat=Y", "Daemon=Y", "Interval=0",
                                         "LastUpdate=1", "LastIP=10.1.2.3"}));
  ASSERT_TRUE(client_.Start("/HIDE"));
  ASSERT_TRUE(client_.WaitForStderr(kSavedLine, Ms(8000))) << client_.Stderr();
  EXPECT_EQ(client_.Stop(SIGTERM), 0);

  EXPECT_EQ(ReadFile(victim), "the victim's own text\n");
  EXPECT_EQ(ModeOf(victim), 0666);
  struct stat st {};
  ASSERT_EQ(stat(error_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u) << "still a second name of the victim";
  EXPECT_EQ(ModeOf(error_file), 0600);
  EXPECT_NE(ReadFile(error_file).find("pass=********&host=demo.kivro.test"), std::string::npos) << ReadFile(error_file);
  ExpectNoClearPassword(box_, client_, "after the end");
}

// A profile kept by a dotfile manager: the program runs with the settings the
// link leads to, and its save lands there, private, the link kept.
TEST_F(PlantedLinkTest, profile_link_is_read_through_and_its_file_written_in_place) {
  ReferenceService service(box_);
  ASSERT_TRUE(service.Start(kDemoPassword));
  const std::string dotfiles = box_.home() + "/dotfiles";
  const std::string target = dotfiles + "/kivro.ini";
  ASSERT_EQ(mkdir(dotfiles.c_str(), 0755), 0);
  WriteFile(target,
            ProfileText({"Login=demo", std::string("Password=") + kDemoPassword, "Hostname=demo", "Domain=kivro.test",
                         "Device=lo", "Proxy=N", "Nat=Y", "Daemon=Y", "Interval=0", "LastUpdate=1", "LastIP=10.1.2.3"}),
            0644);
  ASSERT_EQ(symlink(target.c_str(), box_.profile().c_str()), 0);

  ASSERT_TRUE(client_.Start("/HIDE"));
  ASSERT_TRUE(client_.WaitForStderr(kSetLine, Ms(8000))) << client_.Stderr();
  EXPECT_EQ(service.CountLog("-> status=1"), 1) << service.Log();
  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();

  struct stat st {};
  ASSERT_EQ(lstat(box_.profile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
  const auto saved = ReadIniGroup(target, "kivro");
  EXPECT_EQ(saved.at("LastIP"), "127.0.0.1");
  EXPECT_EQ(saved.count("Password"), 0u);
  EXPECT_EQ(ModeOf(target), 0600);
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dotfiles)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"kivro.ini"}) << "a temporary file was left";
  ExpectNoClearPassword(box_, client_, "after the end");
}

}  // namespace

namespace {

// The error file of the real program, made or refused, with a manual update
// (on the window thread) and with a background one (posted by the worker).
struct ErrorFileCase {
  const char *name;
  bool manual;
  const char *plant;   // "" (nothing), "folder"
  const char *update;  // the fake service's action for the update
  std::string line;    // the logbook line it must end with
};

class ErrorFileTest : public ::testing::TestWithParam<ErrorFileCase> {
 protected:
  Sandbox box_;
  FakeServiceProcess fake_{box_};
  Client client_{box_};
};

TEST_P(ErrorFileTest, says_what_happened_and_masks_the_password) {
  const ErrorFileCase &c = GetParam();
  const std::string error_file = box_.work() + "/kivro.err";
  if (std::string(c.plant) == "folder") {
    ASSERT_EQ(mkdir(error_file.c_str(), 0755), 0);
  }
  // Port 80 answers every address query; the update goes to it (Proxy=N).
  ASSERT_TRUE(fake_.Start("default 8245 " + kIpAnswer + "\n80 " + kIpAnswer + "\n" +
                          (c.manual ? "" : "80 " + kIpAnswer + "\n") + "default 80 " + c.update + "\n"));
  std::vector<std::string> profile = {"Login=demo",    std::string("Password=") + kDemoPassword,
                                      "Hostname=demo", "Domain=kivro.test",
                                      "Device=lo",     "Proxy=N",
                                      "Nat=Y",         "Interval=0"};
  if (!c.manual) {
    profile.insert(profile.end(), {"Daemon=Y", "LastUpdate=1", "LastIP=10.1.2.3"});
  }
  WriteFile(box_.profile(), ProfileText(profile));
  ASSERT_TRUE(client_.Start("/HIDE"));
  if (c.manual) {
    ASSERT_TRUE(client_.ManualUpdate([&] { return client_.Stderr().find(c.line) != std::string::npos; }))
        << client_.Stderr();
  } else {
    ASSERT_TRUE(client_.WaitForStderr(c.line, Ms(8000))) << client_.Stderr();
  }
  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();
  if (std::string(c.plant) == "folder") {
    EXPECT_EQ(client_.Stderr().find(kSavedLine), std::string::npos) << client_.Stderr();
    EXPECT_TRUE(std::filesystem::is_directory(error_file));
  } else {
    const std::string saved = ReadFile(error_file);
    EXPECT_NE(saved.find("pass=********&host=demo.kivro.test"), std::string::npos) << saved;
    EXPECT_NE(saved.find("username=demo"), std::string::npos) << "the rest of the answer is kept: " << saved;
    EXPECT_EQ(ModeOf(error_file), 0600);
  }
  ExpectNoClearPassword(box_, client_, "after the end");
}

INSTANTIATE_TEST_SUITE_P(
    ErrorFiles, ErrorFileTest,
    ::testing::Values(
        ErrorFileCase{"echo_background", false, "", "echo HTTP/1.0 400 Bad Request\\r\\n\\r\\n", kSavedLine},
        ErrorFileCase{"echo_manual", true, "", "echo HTTP/1.0 400 Bad Request\\r\\n\\r\\n", kSavedLine},
        ErrorFileCase{"folder_manual", true, "folder", "answer no status", kNotSavedLine + "Is a directory)."},
        ErrorFileCase{"folder_background", false, "folder", "answer no status", kNotSavedLine}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

// A password store that is there but cannot be read: no update goes out with
// the empty password, the logbook says why, and the stored password is kept.
struct DamagedStoreCase {
  const char *name;
  bool manual;
  const char *damage;  // "key": another key; "record": a byte of the record flipped
};

class DamagedStoreTest : public ::testing::TestWithParam<DamagedStoreCase> {
 protected:
  // The record the program finds for the sandbox's profile, written by the
  // real file store.
  std::string StorePassword() {
    setenv("XDG_DATA_HOME", box_.data_home().c_str(), 1);
    FilePasswordStore store;
    const bool stored = store.Store(box_.profile().c_str(), kDemoPassword);
    unsetenv("XDG_DATA_HOME");
    if (!stored) return "";
    for (const auto &entry : std::filesystem::directory_iterator(box_.store_folder()))
      if (entry.path().extension() == ".secret") return entry.path().string();
    return "";
  }

  Sandbox box_;
  FakeServiceProcess fake_{box_};
  Client client_{box_};
};

TEST_P(DamagedStoreTest, sends_nothing_and_keeps_the_stored_password) {
  const DamagedStoreCase &c = GetParam();
  WriteFile(box_.profile(), "");  // the record key resolves the profile's folder
  const std::string record = StorePassword();
  ASSERT_FALSE(record.empty());
  if (std::string(c.damage) == "key") {
    WriteFile(box_.store_folder() + "/secret.key", std::string(32, 'k'));
  } else {
    std::string bytes = ReadFile(record);
    bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 0x01);
    WriteFile(record, bytes);
  }
  const std::string record_bytes = ReadFile(record);

  ASSERT_TRUE(fake_.Start("default * " + kIpAnswer + "\n"));
  std::vector<std::string> profile = {"Login=demo", "Hostname=demo", "Domain=kivro.test", "Device=lo",
                                      "Proxy=N",    "Nat=Y",         "Interval=0"};
  if (!c.manual) profile.insert(profile.end(), {"Daemon=Y", "LastUpdate=1", "LastIP=10.1.2.3"});
  WriteFile(box_.profile(), ProfileText(profile));
  ASSERT_TRUE(client_.Start("/HIDE"));
  const std::string line = "The password for demo could not be read from the password store; nothing was sent.";
  if (c.manual) {
    ASSERT_TRUE(client_.ManualUpdate([&] { return client_.Stderr().find(line) != std::string::npos; }))
        << client_.Stderr();
  } else {
    ASSERT_TRUE(client_.WaitForStderr(line, Ms(8000))) << client_.Stderr();
  }
  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();
  EXPECT_EQ(fake_.UpdateRequests(), 0) << "an update went out with the empty password";
  EXPECT_NE(client_.Stderr().find("the password store (file) cannot be read"), std::string::npos) << client_.Stderr();
  EXPECT_EQ(ReadFile(record), record_bytes) << "the stored password was replaced";
  EXPECT_EQ(ReadIniGroup(box_.profile(), "kivro").at("LastUpdate"), "0") << "a failure stops background updating";
}

INSTANTIATE_TEST_SUITE_P(DamagedStores, DamagedStoreTest,
                         ::testing::Values(DamagedStoreCase{"record_manual", true, "record"},
                                           DamagedStoreCase{"key_background", false, "key"}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

// Headless, the profile is the only way to change the password: a Password
// line written after the store holds one replaces it at the start, leaves
// the profile at once, and is what this update and the next run's send.
TEST(PasswordTakeOverTest, a_password_changed_in_the_profile_replaces_the_stored_one) {
  Sandbox box;
  ReferenceService service(box);
  ASSERT_TRUE(service.Start(kDemoPassword)) << ReadFile(box.service() + "/service.err");
  WriteFile(box.profile(), "");  // the record key resolves the profile's folder
  setenv("XDG_DATA_HOME", box.data_home().c_str(), 1);
  FilePasswordStore store;
  const bool stored = store.Store(box.profile().c_str(), "the old password");
  unsetenv("XDG_DATA_HOME");
  ASSERT_TRUE(stored);

  const std::vector<std::string> settings = {"Login=demo", "Hostname=demo", "Domain=kivro.test",
                                             "Device=lo",  "Proxy=N",       "Nat=Y",
                                             "Daemon=Y",   "Interval=0",    "LastUpdate=1"};
  std::vector<std::string> profile = settings;
  profile.push_back(std::string("Password=") + kDemoPassword);
  profile.push_back("LastIP=10.1.2.3");
  WriteFile(box.profile(), ProfileText(profile));
  Client client(box);
  ASSERT_TRUE(client.Start("/HIDE"));
  ASSERT_TRUE(client.WaitForStderr(kSetLine, Ms(8000))) << client.Stderr() << service.Log();
  EXPECT_EQ(CountOf(client.Stderr(), "was taken over into the password store (file)"), 1u) << client.Stderr();
  EXPECT_EQ(ReadIniGroup(box.profile(), "kivro").count("Password"), 0u) << "still in clear while the program runs";
  ExpectNoClearPassword(box, client, "while it runs");
  EXPECT_EQ(client.Stop(SIGTERM), 0) << client.Stderr();

  // The next run, with no Password line, sends the new password from the store.
  profile = settings;
  profile.push_back("LastIP=10.0.0.9");
  WriteFile(box.profile(), ProfileText(profile));
  Client again(box, "again");
  ASSERT_TRUE(again.Start("/HIDE"));
  const std::string already = std::string(kDemoName) + " was already set to 127.0.0.1.";
  ASSERT_TRUE(again.WaitForStderr(already, Ms(8000))) << again.Stderr() << service.Log();
  EXPECT_EQ(again.Stop(SIGTERM), 0) << again.Stderr();
  EXPECT_EQ(service.CountLog("-> status=3"), 0) << "the old password was sent:\n" << service.Log();
  ExpectNoClearPassword(box, again, "after the next run");
}

// True when an ordinary process of the same user can read /proc/PID/environ.
// The test runs as (mapped) root, whose CAP_SYS_PTRACE reads any process's:
// a child of its own drops it and tries. The processes looked at must not
// hold it either (see the test), or the kernel takes them for more
// privileged than the child and refuses it whatever they are.
bool OtherProcessReadsEnviron(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/environ";
  const pid_t child = fork();
  if (child == 0) {
    WithoutCapabilities user({CAP_SYS_PTRACE});
    if (!user.ok()) _exit(2);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char byte;
    _exit(fd >= 0 && read(fd, &byte, 1) == 1 ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return false;
  EXPECT_NE(WEXITSTATUS(status), 2) << "the capability could not be dropped";
  return WEXITSTATUS(status) == 0;
}

// The value of the "Max core file size" line of /proc/PID/limits.
std::string CoreLimit(pid_t pid) {
  std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/limits"));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Max core file size", 0) == 0) return line.substr(std::strlen("Max core file size"));
  return "(no such line)";
}

TEST(CoreDumpTest, the_program_makes_no_core_dump_and_is_closed_to_the_users_other_processes) {
  // Out of the bounding set, so the processes started from here on lack it
  // (this test process keeps it in effect).
  ASSERT_EQ(prctl(PR_CAPBSET_DROP, CAP_SYS_PTRACE, 0, 0, 0), 0) << std::strerror(errno);
  Sandbox box;
  FakeServiceProcess fake(box);
  ASSERT_TRUE(fake.Start("default * " + kIpAnswer + "\n"));
  Client client(box);
  WriteFile(box.profile(), ProfileText({"Login=demo", std::string("Password=") + kDemoPassword}));
  ASSERT_TRUE(client.Start("/HIDE"));
  std::istringstream limit(CoreLimit(client.pid()));
  std::string soft, hard;
  limit >> soft >> hard;
  EXPECT_EQ(soft, "0");
  EXPECT_EQ(hard, "0");
  // A process of ours that did not ask to be closed is open to the check.
  ASSERT_TRUE(OtherProcessReadsEnviron(fake.pid())) << "the check cannot tell the two apart";
  EXPECT_FALSE(OtherProcessReadsEnviron(client.pid())) << "kivro is dumpable";
  EXPECT_EQ(client.Stop(SIGTERM), 0) << client.Stderr();
}

}  // namespace
