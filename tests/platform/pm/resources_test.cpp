// SPDX-License-Identifier: GPL-2.0-or-later
// Strings, pointers and dialogs from the program and from a module; error
// information; message boxes; help instances on a recording display.
#include <cstring>
#include <fstream>
#include <string>

#include "platform/base/module_loader.h"
#include "platform/pm/window_query.h"
#include "tests/platform/pm/pm_fixture.h"

namespace {

using ResourcesTest = PmTest;

// The size counts the terminator. String 2 is 7 bytes long, with two characters of 2 bytes each: a
// size of 4 leaves room for 3 bytes, which would split the first of them, so only "Gr" is copied,
// while a size of 5 takes it whole.
TEST_F(ResourcesTest, load_string_copies_at_most_size_minus_one_bytes_of_whole_characters) {
  struct Case {
    ULONG id;
    LONG size;
    const char *expected;
    LONG length;
  } cases[] = {
      {1, 40, "Hello", 5},
      {1, 6, "Hello", 5},
      {1, 5, "Hell", 4},
      {1, 1, "", 0},
      {2, 40,
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       7},
      {2, 4, "Gr", 2},  // the 2-byte character would not fit whole
      {2, 5, "Gr\xC3\xBC", 4},
      {77, 40, "", 0},  // no such string
  };
  for (const Case &c : cases) {
    char buffer[64];
    // The filler makes a write past the given size visible. The largest size is 40 in a buffer of
    // 64, so the byte checked behind it exists.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(WinLoadString(hab_, 0, c.id, c.size, buffer), c.length) << c.id << "/" << c.size;
    EXPECT_STREQ(buffer, c.expected) << c.id << "/" << c.size;
    EXPECT_EQ(buffer[c.size], '#') << "nothing written past the buffer";
  }
}

TEST_F(ResourcesTest, error_info_carries_the_text_of_the_last_failure) {
  char buffer[8];
  EXPECT_EQ(WinLoadString(hab_, 0, 77, sizeof buffer, buffer), 0);
  ERRINFO *info = WinGetErrorInfo(hab_);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->idError, MAKEERRORID(SEVERITY_ERROR, PMERR_RESOURCE_NOT_FOUND));
  const char *block = reinterpret_cast<const char *>(info);
  // The text is reached in two steps: offaoffszMsg leads from the start of the block to an array
  // of 16-bit offsets, and the first of these leads, again from the start of the block, to the
  // string.
  USHORT first;
  std::memcpy(&first, block + info->offaoffszMsg, sizeof first);
  EXPECT_STREQ(block + first, "String 77 was not found in the program's resources.");
  EXPECT_TRUE(WinFreeErrorInfo(info));
  // The error is still there after WinGetErrorInfo and WinFreeErrorInfo. Only WinGetLastError
  // clears it, so the order of these calls matters.
  EXPECT_EQ(WinGetLastError(hab_), MAKEERRORID(SEVERITY_ERROR, PMERR_RESOURCE_NOT_FOUND));
  EXPECT_EQ(WinGetErrorInfo(hab_), nullptr) << "WinGetLastError resets it";
}

TEST_F(ResourcesTest, a_module_loaded_by_name_supplies_its_own_resources) {
  HMODULE hmod = 0;
  ASSERT_EQ(DosLoadModule(nullptr, 0, "kivro-pm-test-resources.so", &hmod), NO_ERROR);
  char buffer[40];
  EXPECT_EQ(WinLoadString(hab_, hmod, 1, sizeof buffer, buffer), 5);
  EXPECT_STREQ(buffer, "Hallo");
  // The module has no string 2 but the program does. A handle picks one source, with no falling
  // back to the other.
  EXPECT_EQ(WinLoadString(hab_, hmod, 2, sizeof buffer, buffer), 0) << "not the program's";
  HPOINTER icon = WinLoadPointer(HWND_DESKTOP, hmod, 256);
  ASSERT_NE(icon, 0u);
  EXPECT_STREQ(QueryPointer(icon)->svg, "<svg id='module'/>");
  // Both sources have a pointer 256, so the id alone must not decide which one is returned.
  EXPECT_NE(icon, WinLoadPointer(HWND_DESKTOP, 0, 256));
  HWND dlg = WinLoadDlg(HWND_DESKTOP, 0, RecordingDlgProc, hmod, 100, nullptr);
  ASSERT_NE(dlg, 0u);
  WinQueryDlgItemText(dlg, 7, sizeof buffer, buffer);
  EXPECT_STREQ(buffer, "Modul");
  // kPageA is a dialog of the program and is not in the module, so loading it from there fails.
  EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, 0, RecordingDlgProc, hmod, kPageA, nullptr), 0u);
  EXPECT_EQ(WinLoadString(hab_, 0x4444, 1, sizeof buffer, buffer), 0) << "no such module";
}

TEST_F(ResourcesTest, headless_message_boxes_go_to_standard_error) {
  testing::internal::CaptureStderr();
  // Without a display nobody can answer, so the call returns MBID_CANCEL at once and writes the
  // title and the text as one line.
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, 0, "Window failed.", "Error Msg#", 1001, 0x4046), MBID_CANCEL);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error Msg#: Window failed.\n");
}

TEST_F(ResourcesTest, headless_there_is_no_help_instance) {
  HELPINIT init{};
  init.cb = sizeof init;
  char library[] = "kivro-pm-test.hlp";
  init.pszHelpLibraryName = library;
  // The handle only says that it failed; the reason comes back through ulReturnCode in the
  // caller's structure.
  EXPECT_EQ(WinCreateHelpInstance(hab_, &init), 0u);
  EXPECT_EQ(init.ulReturnCode, HMERR_NO_DISPLAY);
}

// A display module that records what it is told: the help instance needs a
// display, and this one shows what the core tells a display.
struct Change {
  HWND hwnd;
  DisplayChange change;
};
// Kept outside the fixture because the module's entries are plain function pointers, and a lambda
// that captures something cannot become one.
std::vector<Change> changes;
bool started = false;
const PmDisplayModule kRecordingDisplay = {
    kDisplayInterfaceVersion,
    [](const PmCoreInterface *core) {
      // True only if the core passes its interface in the expected version and with a usable wake
      // descriptor.
      started = core != nullptr && core->version == kDisplayInterfaceVersion && core->wake_fd >= 0;
      return true;
    },
    [](HWND hwnd, DisplayChange change) {
      changes.push_back({hwnd, change});
    },
    [] {},
    [](HWND, PCSZ, PCSZ, ULONG, ULONG) -> ULONG { return MBID_OK; },
    [] { started = false; },
};

// Runs the window system with the recording display in place of none. The base SetUp starts it
// headless, so it is shut down and started again once the module has been chosen.
class DisplayTest : public PmTest {
 protected:
  void SetUp() override {
    changes.clear();
    PmTest::SetUp();
    // Start again with the recording display.
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
    // Chosen between WinTerminate and WinInitialize, while no window system is running.
    PmUseDisplayModule(&kRecordingDisplay);
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    WinSetProgramResources(&kTestResources);
  }
  void TearDown() override {
    PmTest::TearDown();
    // Only after the base class has terminated the window system, so that the display stays in
    // place until the end. Later tests then start headless again.
    PmUseDisplayModule(nullptr);
  }
  HWND CreateHelp(char *library) {
    HELPINIT init{};
    init.cb = 44;
    char title[] = "Help for the test";
    init.pszHelpWindowTitle = title;
    init.pszHelpLibraryName = library;
    return WinCreateHelpInstance(hab_, &init);
  }
  // Looks through everything since SetUp, so it tells that a change was reported, but not when or
  // how often.
  bool Saw(HWND hwnd, DisplayChange change) {
    for (const Change &c : changes) {
      if (c.hwnd == hwnd && c.change == change) return true;
    }
    return false;
  }
};

TEST_F(DisplayTest, the_display_hears_of_changes_and_answers_message_boxes) {
  EXPECT_TRUE(started);
  HWND dlg = LoadAllControls();
  HWND name = WinWindowFromID(dlg, kName);
  EXPECT_TRUE(Saw(dlg, DisplayChange::kCreated));
  EXPECT_TRUE(Saw(name, DisplayChange::kCreated));
  InputType(name, "x");
  EXPECT_TRUE(Saw(name, DisplayChange::kText));
  EXPECT_TRUE(Saw(name, DisplayChange::kFocus));
  WinEnableWindow(name, FALSE);
  EXPECT_TRUE(Saw(name, DisplayChange::kEnabled));
  WinDestroyWindow(dlg);
  // Only the dialog was destroyed. The display still hears of each control in it by its own
  // handle, here the name field.
  EXPECT_TRUE(Saw(name, DisplayChange::kDestroyed));
  testing::internal::CaptureStderr();
  // The recording display answers MBID_OK, where the headless case gives MBID_CANCEL. The empty
  // error output confirms that the box went to the display alone.
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, 0, "text", "title", 1, MB_CANCEL), MBID_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(DisplayTest, help_shows_the_asked_panel) {
  char library[] = "kivro-pm-test.hlp";
  HWND help = CreateHelp(library);
  ASSERT_NE(help, 0u);
  ULONG flags = FCF_TITLEBAR;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, nullptr, "", 0, 0, 1, nullptr);
  EXPECT_TRUE(WinAssociateHelpInstance(help, frame));
  EXPECT_EQ(WinSendMsg(help, HM_DISPLAY_HELP, 270, HM_RESOURCEID), 0);
  HelpInfo info;
  ASSERT_TRUE(QueryHelp(help, &info));
  EXPECT_EQ(info.window_title, "Help for the test");
  EXPECT_EQ(info.shown_panel, 270u);
  EXPECT_EQ(info.panel.title, "Host Info");
  EXPECT_EQ(info.frame, frame);
  EXPECT_TRUE(Saw(help, DisplayChange::kHelpPanel));
  // HM_DISPLAY_HELP answers 0 for success and an error code otherwise. The failed request leaves
  // panel 270 showing.
  EXPECT_EQ(WinSendMsg(help, HM_DISPLAY_HELP, 999, HM_RESOURCEID), MRESULT(HMERR_NO_PANEL));
  ASSERT_TRUE(QueryHelp(help, &info));
  EXPECT_EQ(info.shown_panel, 270u) << "a missing panel changes nothing";
  EXPECT_TRUE(InputCloseHelp(help));
  ASSERT_TRUE(QueryHelp(help, &info));
  // Closing the help window sets the shown panel to 0 but keeps the instance, which can still be
  // queried and has to be destroyed separately.
  EXPECT_EQ(info.shown_panel, 0u);
  EXPECT_TRUE(WinDestroyHelpInstance(help));
  // The handle is no longer valid after the first call, so a second one reports failure.
  EXPECT_FALSE(WinDestroyHelpInstance(help));
}

TEST_F(DisplayTest, a_damaged_help_file_keeps_its_good_panels_and_says_why) {
  char damaged[] = "kivro-pm-test-damaged.hlp";
  testing::internal::CaptureStderr();
  HWND help = CreateHelp(damaged);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(help, 0u);
  EXPECT_NE(err.find("line 4"), std::string::npos) << err;
  // Damage in the file is not fatal: the instance exists, the message names the line, and an
  // intact panel can still be shown. Only a file that cannot be found, or a name with a path in
  // it, gives no instance.
  EXPECT_EQ(WinSendMsg(help, HM_DISPLAY_HELP, 260, HM_RESOURCEID), 0);
  char missing[] = "no-such-help.hlp";
  EXPECT_EQ(CreateHelp(missing), 0u);
  char path_like[] = "../kivro-pm-test.hlp";
  EXPECT_EQ(CreateHelp(path_like), 0u) << "a file name, never a path";
}

}  // namespace
