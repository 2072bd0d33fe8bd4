// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/private_folders.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/capabilities.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace {

// Asks MakePrivateFolders for paths below a temporary folder of each test and reads the modes back
// from the disk. The umask is process-wide, so it is fixed at 022 for the test and put back
// afterwards; under it 0777 would become 0755, so a mode of 0700 has to come from the function.
// root_ is taken from folder_ and must stay declared after it.
class PrivateFolders : public ::testing::Test {
 protected:
  void SetUp() override { old_umask_ = umask(022); }
  void TearDown() override { umask(old_umask_); }
  void PlantFile(const std::string &path) { std::ofstream(path) << "in the way"; }

  const TempFolder folder_{"kivro-private-folders"};
  const std::string &root_ = folder_.path();
  mode_t old_umask_ = 0;
};

TEST_F(PrivateFolders, makes_every_missing_level_readable_by_its_user_only) {
  ASSERT_TRUE(MakePrivateFolders(root_ + "/a/b/c"));
  for (const char *level : {"/a", "/a/b", "/a/b/c"}) EXPECT_EQ(ModeOf(root_ + level), 0700) << level;
}

TEST_F(PrivateFolders, keeps_the_mode_of_a_folder_that_is_there) {
  // The umask of 022 takes nothing from 0755, so the folder starts with just this mode.
  ASSERT_EQ(mkdir((root_ + "/open").c_str(), 0755), 0);
  ASSERT_TRUE(MakePrivateFolders(root_ + "/open/inner"));
  EXPECT_EQ(ModeOf(root_ + "/open"), 0755);
  EXPECT_EQ(ModeOf(root_ + "/open/inner"), 0700);
  ASSERT_TRUE(MakePrivateFolders(root_ + "/open")) << "a folder that is there is made";
  EXPECT_EQ(ModeOf(root_ + "/open"), 0755);
}

TEST_F(PrivateFolders, reads_doubled_and_trailing_slashes_as_one) {
  ASSERT_TRUE(MakePrivateFolders(root_ + "//x///y/"));
  EXPECT_EQ(ModeOf(root_ + "/x/y"), 0700);
  // Nothing is left to make here, which counts as success.
  EXPECT_TRUE(MakePrivateFolders("/"));
}

TEST_F(PrivateFolders, passes_through_a_symbolic_link_to_a_folder) {
  ASSERT_EQ(mkdir((root_ + "/real").c_str(), 0700), 0);
  // The target is relative and is resolved from the folder that holds the link.
  ASSERT_EQ(symlink("real", (root_ + "/link").c_str()), 0);
  ASSERT_TRUE(MakePrivateFolders(root_ + "/link/inner"));
  EXPECT_EQ(ModeOf(root_ + "/real/inner"), 0700);
}

TEST_F(PrivateFolders, a_file_in_the_way_fails_and_is_named) {
  struct Case {
    const char *file;    // the file planted, below the root
    const char *folder;  // the folder asked for, below the root
  };
  const Case cases[] = {
      {"/last", "/last"},
      {"/middle", "/middle/below"},
  };
  for (const Case &c : cases) {
    PlantFile(root_ + c.file);
    std::string failed;
    // Cleared, so that ENOTDIR can only come from this call.
    errno = 0;
    EXPECT_FALSE(MakePrivateFolders(root_ + c.folder, &failed)) << c.folder;
    EXPECT_EQ(errno, ENOTDIR) << c.folder;
    // The file is named, not the folder asked for: "/middle" for "/middle/below".
    EXPECT_EQ(failed, root_ + c.file) << c.folder;
  }
}

TEST_F(PrivateFolders, a_folder_that_cannot_be_made_fails_with_the_system_error) {
  // Its user may list and enter it but not create anything in it.
  ASSERT_EQ(mkdir((root_ + "/closed").c_str(), 0500), 0);
  std::string failed;
  bool made = true;
  int error = 0;
  {
    // Root would pass over the mode by these capabilities, so they are given up for this block.
    WithoutCapabilities user({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER});
    ASSERT_TRUE(user.ok());
    made = MakePrivateFolders(root_ + "/closed/new/deeper", &failed);
    // Read inside the block, before the end of the scope can make system calls that change errno.
    error = errno;
  }
  EXPECT_FALSE(made);
  EXPECT_EQ(error, EACCES) << std::strerror(error);
  // The first level that failed is named, not the deeper one never tried.
  EXPECT_EQ(failed, root_ + "/closed/new");
  EXPECT_FALSE(std::filesystem::exists(root_ + "/closed/new"));
}

}  // namespace
