// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/unique_fd.h"
#include "tests/support/capabilities.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace {

// Each test works in a folder of its own through a descriptor open on it, because the functions
// under test take names relative to such a descriptor.
class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_fd_.Reset(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder_fd_.valid());
  }

  // Sorted, since a directory is iterated in no fixed order. Temporary files are listed too, so
  // comparing the whole list also shows leftovers.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(root_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  bool Replace(const std::string &name, const std::string &data) {
    const char *step = "";
    return ReplaceFileAt(folder_fd_.get(), name.c_str(), data.data(), data.size(), &step);
  }
  bool Create(const std::string &name, const std::string &data) {
    const char *step = "";
    return CreateFileAt(folder_fd_.get(), name.c_str(), data.data(), data.size(), &step);
  }

  const TempFolder folder_{"kivro-atomic-file"};
  // Bound to the path inside folder_, so folder_ has to be declared first: members are initialised
  // in the order of declaration.
  const std::string &root_ = folder_.path();
  UniqueFd folder_fd_;
};

// What stood at the name keeps nothing: neither its mode, nor its other
// names, nor where a symbolic link led. The new file is private whatever the
// umask.
TEST_F(AtomicFileTest, replace_puts_a_new_private_file_at_the_name) {
  const std::string file = root_ + "/f";
  const std::string victim = root_ + "/victim";
  struct Case {
    const char *what;
    void (*plant)(const std::string &file, const std::string &victim);
  };
  // An ASSERT inside one of these lambdas returns from the lambda only; the case itself runs on.
  const Case cases[] = {
      {"nothing there", [](const std::string &, const std::string &) {}},
      {"a file open to all", [](const std::string &f, const std::string &) { WriteFile(f, "old", 0666); }},
      {"a hard link to another file",
       [](const std::string &f, const std::string &v) { ASSERT_EQ(link(v.c_str(), f.c_str()), 0); }},
      {"a symbolic link",
       [](const std::string &f, const std::string &v) { ASSERT_EQ(symlink(v.c_str(), f.c_str()), 0); }},
  };
  // With no bits masked, the mode seen is the one the write asked for: a file created with 0666
  // would show up as 0666 instead of being trimmed by the umask.
  const mode_t old_umask = umask(0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Removes a link itself and not its target. The victim is written anew for each case, so
    // damage done in one case cannot carry over to the next.
    std::filesystem::remove(file);
    WriteFile(victim, "the victim's own", 0644);
    c.plant(file, victim);
    EXPECT_TRUE(Replace("f", "new bytes"));
    EXPECT_EQ(ReadFile(file), "new bytes");
    EXPECT_EQ(ModeOf(file), 0600);
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_EQ(ReadFile(victim), "the victim's own");
    EXPECT_EQ(ModeOf(victim), 0644);
    EXPECT_EQ(Names(), (std::vector<std::string>{"f", "victim"}));
  }
  umask(0277);  // would leave a created file unwritable and unreadable by others only
  // Creating with 0600 under this umask gives 0600 & ~0277 = 0400, so the expected 0600 is reached
  // only if the mode is set again after the file is created.
  EXPECT_TRUE(Replace("f", "again"));
  EXPECT_EQ(ModeOf(file), 0600);
  umask(old_umask);
}

TEST_F(AtomicFileTest, create_never_replaces_what_has_the_name) {
  EXPECT_TRUE(Create("key", "first"));
  EXPECT_EQ(ReadFile(root_ + "/key"), "first");
  EXPECT_EQ(ModeOf(root_ + "/key"), 0600);
  errno = 0;
  EXPECT_FALSE(Create("key", "second"));
  EXPECT_EQ(errno, EEXIST);
  // The link's target does not exist, yet the name is taken. Creating through the link would make
  // "missing", which the check below rules out.
  ASSERT_EQ(symlink("missing", (root_ + "/dangling").c_str()), 0);
  EXPECT_FALSE(Create("dangling", "through the link"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadFile(root_ + "/key"), "first");
  EXPECT_FALSE(std::filesystem::exists(root_ + "/missing"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"dangling", "key"}));
}

// A failure leaves what was there and no temporary file.
TEST_F(AtomicFileTest, a_failed_write_leaves_the_old_file_and_no_temporary) {
  WriteFile(root_ + "/f", "old");
  // By default SIGXFSZ ends the process when a write passes the file size limit. Ignored, it lets
  // the write fail with EFBIG, which is the error this test needs.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
  // without privileges. Of the 16 bytes written below, 4 fit.
  const rlimit small{4, limit.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const char *step = "";
  errno = 0;
  const bool replaced = ReplaceFileAt(folder_fd_.get(), "f", "longer than four", 16, &step);
  // Kept before the calls that follow can change errno. The limit holds for the whole process, so
  // it is lifted before the checks, whose reports may themselves go to a file.
  const int error = errno;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_FALSE(replaced);
  EXPECT_EQ(error, EFBIG) << std::strerror(error);
  EXPECT_STREQ(step, "writing");
  EXPECT_EQ(ReadFile(root_ + "/f"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"f"});
}

TEST_F(AtomicFileTest, a_folder_that_cannot_be_written_is_an_error_with_its_errno) {
  ASSERT_EQ(chmod(root_.c_str(), 0555), 0);
  bool replaced = true;
  int error = 0;
  {
    // A process with CAP_DAC_OVERRIDE, as root usually has, could write in the folder despite mode
    // 0555, and the expected failure would not happen.
    WithoutCapabilities user({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER});
    ASSERT_TRUE(user.ok());
    replaced = Replace("f", "x");
    // Read inside the block, because the end of the guard's life may make calls that change errno.
    error = errno;
  }
  chmod(root_.c_str(), 0700);
  EXPECT_FALSE(replaced);
  EXPECT_EQ(error, EACCES);
  EXPECT_TRUE(Names().empty());
}

// A write given up before it is put in place leaves nothing; one that is
// running holds its temporary file locked, so a cleanup leaves it alone.
TEST_F(AtomicFileTest, an_unfinished_write_is_removed_only_when_no_write_holds_it) {
  {
    // Goes out of scope without Replace, so its destructor has to remove the temporary file. The
    // single name seen before that is the temporary, as nothing called "f" exists yet.
    AtomicFile given_up;
    ASSERT_TRUE(given_up.Begin(folder_fd_.get(), "f"));
    ASSERT_TRUE(given_up.Write("half", 4));
    EXPECT_EQ(Names().size(), 1u);
  }
  EXPECT_TRUE(Names().empty());

  AtomicFile running;
  ASSERT_TRUE(running.Begin(folder_fd_.get(), "f"));
  ASSERT_TRUE(running.Write("whole", 5));
  // "Killed" is six letters, so the name has the form of a temporary file of "f", but no writer
  // holds a lock on it.
  WriteFile(root_ + "/f.kivro-save-Killed", "left by a killed run");
  testing::internal::CaptureStderr();
  RemoveUnfinishedWrites(folder_fd_.get(), root_, "f", "a test write");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("removed " + root_ + "/f.kivro-save-Killed, left by a test write that did not finish"),
            std::string::npos)
      << said;
  EXPECT_EQ(Names().size(), 1u) << "the running write's file went too";
  // Putting the file in place after the cleanup shows that its temporary file was still under its
  // name, with its content whole.
  ASSERT_TRUE(running.Replace());
  EXPECT_EQ(ReadFile(root_ + "/f"), "whole");
  EXPECT_EQ(Names(), std::vector<std::string>{"f"});
}

// Two forms are accepted: the name, ".kivro-save-" and six characters, or a dot, the name, a dot,
// 16 lowercase hex digits and ".tmp". The refused rows mostly differ from these in one point, such
// as five or seven characters at the end, 15 digits, uppercase digits or another file's name.
TEST(AtomicFileNames, temporary_files_of_a_write_are_told_by_their_names) {
  const struct {
    const char *entry;
    bool ours;
  } cases[] = {
      {"secret.key.kivro-save-Ab3xYz", true},
      {".secret.key.0123456789abcdef.tmp", true},  // the password store's form before
      {"secret.key", false},
      {"secret.key.kivro-save-Ab3xY", false},
      {"secret.key.kivro-save-Ab3xYz1", false},
      {"secret.key.kivro-save-Ab.xYz", false},
      {"other.key.kivro-save-Ab3xYz", false},
      {".secret.key.0123456789abcde.tmp", false},
      {".secret.key.0123456789ABCDEF.tmp", false},
      {".secret.key.0123456789abcdef.tmp2", false},
      {"secret.key.0123456789abcdef.tmp", false},
      {".other.key.0123456789abcdef.tmp", false},
  };
  for (const auto &c : cases) EXPECT_EQ(IsUnfinishedWriteOf(c.entry, "secret.key"), c.ours) << c.entry;
}

}  // namespace
