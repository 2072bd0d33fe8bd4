// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/module_loader.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

// The folder of the test program, where the build puts kivrotest.DLL.
std::string ProgramFolder() {
  char exe[PATH_MAX] = {};
  // readlink adds no terminating zero, so the string below is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  std::string path(exe, static_cast<size_t>(n));
  // For "/x/tests/program" this gives "/x/tests", without the slash at the end.
  return path.substr(0, path.rfind('/'));
}

// A file created for one test and removed after it.
struct ScratchFile {
  // The stream is a temporary, closed at the end of its statement, so the text is in the file
  // before a test uses it.
  explicit ScratchFile(std::string p, const char *text = "not a module\n") : path(std::move(p)) {
    std::ofstream(path) << text;
  }
  ~ScratchFile() { std::remove(path.c_str()); }
  std::string path;
};

TEST(ModuleLoader, loads_a_module_beside_the_program_and_finds_its_procedure) {
  HMODULE hmod = 0;
  ASSERT_EQ(DosLoadModule(nullptr, 0, "kivrotest.DLL", &hmod), NO_ERROR);
  EXPECT_NE(hmod, 0u);
  void *address = nullptr;
  ASSERT_EQ(DosQueryProcAddr(hmod, 0, "KivroTestAnswer", &address), NO_ERROR);
  EXPECT_EQ(reinterpret_cast<int (*)()>(address)(), 42);
  EXPECT_EQ(DosQueryProcAddr(hmod, 0, "NoSuchProcedure", &address), ERROR_PROC_NOT_FOUND);
  // A failed query clears the address, so the procedure found before cannot be called by mistake.
  EXPECT_EQ(address, nullptr);
  EXPECT_EQ(DosFreeModule(hmod), NO_ERROR);
  // A freed handle is dead for a second free and for queries alike.
  EXPECT_EQ(DosFreeModule(hmod), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosQueryProcAddr(hmod, 0, "KivroTestAnswer", &address), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosFreeModule(0), ERROR_INVALID_HANDLE);
}

TEST(ModuleLoader, names_with_a_folder_part_are_refused) {
  const char *names[] = {"../tests/kivrotest.DLL", "/tmp/kivrotest.DLL", "./kivrotest.DLL", "", ".", ".."};
  for (const char *name : names) {
    // The presets show that a refusal writes both results: the handle becomes 0 and the buffer
    // receives the refused name, even an empty one.
    HMODULE hmod = 99;
    char failing[64] = "untouched";
    EXPECT_EQ(DosLoadModule(failing, sizeof failing, name, &hmod), ERROR_INVALID_NAME) << name;
    EXPECT_EQ(hmod, 0u);
    EXPECT_STREQ(failing, name);
    char path[PATH_MAX];
    // The search for program files refuses the same names, although "." and ".." do exist as
    // folders.
    EXPECT_FALSE(LocateProgramFile(name, path, sizeof path)) << name;
  }
}

TEST(ModuleLoader, missing_and_broken_modules_fail_with_the_name) {
  HMODULE hmod = 99;
  char failing[64] = {};
  EXPECT_EQ(DosLoadModule(failing, sizeof failing, "kivro999.DLL", &hmod), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(hmod, 0u);
  EXPECT_STREQ(failing, "kivro999.DLL");

  // It must lie beside the program, where the loader looks. A file that is there but cannot be
  // loaded gives ERROR_MOD_NOT_FOUND, unlike the absent one above.
  ScratchFile broken(ProgramFolder() + "/kivrobroken.DLL");
  EXPECT_EQ(DosLoadModule(failing, sizeof failing, "kivrobroken.DLL", &hmod), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(hmod, 0u);
  // Without a buffer the failure is still reported by the result.
  EXPECT_EQ(DosLoadModule(nullptr, 0, "kivrobroken.DLL", &hmod), ERROR_MOD_NOT_FOUND);

  // A module calling a procedure that no library has fails to load, not
  // at its first call.
  EXPECT_EQ(DosLoadModule(failing, sizeof failing, "kivrounresolved.DLL", &hmod), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(hmod, 0u);
  EXPECT_STREQ(failing, "kivrounresolved.DLL");
}

TEST(ModuleLoader, program_files_are_found_beside_the_program_never_in_the_current_folder) {
  ScratchFile help(ProgramFolder() + "/kivrotest.HLP", "help\n");
  char path[PATH_MAX] = {};
  ASSERT_TRUE(LocateProgramFile("kivrotest.HLP", path, sizeof path));
  EXPECT_EQ(std::string(path), help.path);
  // The name alone has 13 characters, so the path cannot fit, and the call fails rather than give
  // a part of it.
  char tiny[8];
  EXPECT_FALSE(LocateProgramFile("kivrotest.HLP", tiny, sizeof tiny));

  const TempFolder folder("kivro-cwd");
  char old_cwd[PATH_MAX];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  {
    // Both names exist only in the temporary folder, so finding either would mean that the current
    // folder was searched.
    ScratchFile here(folder.File("kivrocwd.HLP"), "help\n");
    ScratchFile module(folder.File("kivrocwd.DLL"));
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    EXPECT_FALSE(LocateProgramFile("kivrocwd.HLP", path, sizeof path));
    HMODULE hmod = 0;
    // The file is no module, so a loader that tried it would answer ERROR_MOD_NOT_FOUND, as for
    // the broken one above.
    EXPECT_EQ(DosLoadModule(nullptr, 0, "kivrocwd.DLL", &hmod), ERROR_FILE_NOT_FOUND);
    // Goes back before the files and the folder are removed, and so that later tests start where
    // this one did.
    ASSERT_EQ(chdir(old_cwd), 0);
  }
}

}  // namespace
