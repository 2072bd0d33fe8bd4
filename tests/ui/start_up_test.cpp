// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up and shutdown: the frame each start mode gives, the
// language module chosen by country, the exit codes and one instance per
// profile.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/base_env.h"
#include "platform/base/thread.h"
#include "platform/pm/input.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/window_query.h"
#include "state/client_state.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_service.h"
#include "tests/support/test_files.h"
#include "tests/support/wait_until.h"
#include "tests/ui/ui_fixture.h"

namespace {

using namespace std::chrono_literals;

// Checks start-up and shutdown at two levels. The in-process tests bring the client up inside the
// test program, through the fixture's Start or by its separate steps, and read the outcome from
// window queries and the global ClientState. The process tests run the built program as a child,
// wait for a sign that it is ready before they signal it or start a rival, and judge it by its
// exit code, its log and the profile it leaves. Tests that differ only in input take their cases
// from tables, whose labels become the test names.
struct FrameCase {
  const char *label;
  StartMode mode;
  bool visible;
  bool minimised;
  ULONG flags;
};

class StartUpFrame : public UiTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(StartUpFrame, mode_sets_the_frame_buttons_and_how_it_is_shown) {
  const FrameCase &c = GetParam();
  Start(DefaultProfile(), c.mode);
  FrameInfo info;
  ASSERT_TRUE(QueryFrame(frame_, &info));
  EXPECT_EQ(info.frame_flags, c.flags);
  // A minimised frame still counts as visible, so the minimised case expects true here and true
  // again for SWP_MINIMIZE; the hidden case expects false for both.
  EXPECT_EQ(WinIsWindowVisible(frame_) != FALSE, c.visible);
  EXPECT_EQ((info.state & SWP_MINIMIZE) != 0, c.minimised);
  EXPECT_EQ(FrameIcon(), kNotSetIcon);
  EXPECT_EQ(Text(frame_), "Ovinta Client");
}

// The hidden case is derived from the common flags: the minimise button is taken out and the hide
// button put in, while the other bits stay as they are.
INSTANTIATE_TEST_SUITE_P(StartUp, StartUpFrame,
                         ::testing::Values(FrameCase{"normal", StartMode::kNormal, true, false, 0xC83B},
                                           FrameCase{"minimised", StartMode::kMinimized, true, true, 0xC83B},
                                           FrameCase{"hidden", StartMode::kHidden, false, false,
                                                     (0xC83B & ~FCF_MINBUTTON) | FCF_HIDEBUTTON}),
                         [](const auto &p) { return std::string(p.param.label); });

class StartUpState : public UiTest {};

// Finds the order from the recorded display events: the index of the frame's first kDestroyed
// event must be lower than that of the help window's.
TEST_F(StartUpState, teardown_destroys_the_window_then_the_help_then_the_queue) {
  // With a display there is a help instance to destroy.
  Start(DefaultProfile(), StartMode::kNormal, RecordingDisplay());
  ASSERT_EQ(ClientState.HelpAvailable, 1) << "kivro.HLP next to the test program";
  // Copied before the teardown, because the events recorded during it are matched against this
  // handle afterwards.
  const HWND help = ClientState.hwndHelp;
  // Drops the events of the start, so that the indexes below count the teardown's events alone.
  DisplayEvents().clear();
  started_ = false;
  ::TearDown(frame_, hmq_);

  // -1 stands for "not seen". The test for a negative value in the loop keeps the first event of
  // each window, so a repeated one can't move the index.
  int frame_gone = -1;
  int help_gone = -1;
  const std::vector<DisplayEvent> events = DisplayEvents();
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].change != DisplayChange::kDestroyed) continue;
    if (events[i].hwnd == frame_ && frame_gone < 0) frame_gone = static_cast<int>(i);
    if (events[i].hwnd == help && help_gone < 0) help_gone = static_cast<int>(i);
  }
  // Both must have been found before they are compared: a frame never destroyed would leave -1,
  // which is less than any help index and would pass the order check.
  ASSERT_GE(frame_gone, 0);
  ASSERT_GE(help_gone, 0);
  EXPECT_LT(frame_gone, help_gone);
  // The queue and the window system are gone: the loop would end at once.
  QMSG qmsg{};
  EXPECT_FALSE(WinGetMsg(ClientState.hab, &qmsg, 0, 0, 0));
}

TEST_F(StartUpState, start_sets_the_address_texts_to_dashes) {
  Start();
  for (const char *address :
       {ClientState.ProxyAddress, ClientState.NatAddress, ClientState.LocalAddress, ClientState.CurrentAddress})
    EXPECT_STREQ(address, "---");
}

// ---- Country and language module, in the process -------------------------

struct CountryCase {
  const char *label;
  // Profile text placed ahead of the Password line, with its own line end; an empty string adds no
  // iCountry line.
  const char *country_key;
  bool module_loaded;
  const char *help_library;
  std::vector<std::string> tabs;
  const char *wait_word;
  const char *host_label;
};

class StartUpCountry : public UiTest, public ::testing::WithParamInterface<CountryCase> {};

// Goes through the start step by step instead of calling Start, so that the help library's name
// and the output on standard error can be checked before a window exists.
TEST_P(StartUpCountry, chooses_the_resource_module_by_country) {
  const CountryCase &c = GetParam();
  {
    std::FILE *f = std::fopen(profile_path_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // No plain password: taking one over into the store is said on standard error.
    std::fputs((DefaultProfile(std::string(c.country_key) + "\nPassword=")).c_str(), f);
    // Closing writes out the buffered text, so the profile is complete on disk before
    // PrepareClientState runs.
    std::fclose(f);
  }
  char help_library[40];
  ::testing::internal::CaptureStderr();
  PrepareClientState(help_library);
  // The capture ends here, so it holds what PrepareClientState wrote and nothing from the window
  // system's start.
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ClientState.hmodResources != 0, c.module_loaded);
  EXPECT_STREQ(help_library, c.help_library);
  EXPECT_EQ(said, "") << "a missing module is not reported";

  hmq_ = StartWindowSystem();
  ASSERT_NE(hmq_, 0u);
  frame_ = CreateMainWindow(StartMode::kNormal, help_library);
  ASSERT_NE(frame_, 0u);
  // Set only once the queue and the frame are both known to be valid, since this test fills in the
  // fixture's members itself.
  started_ = true;
  NotebookInfo info;
  ASSERT_TRUE(QueryNotebook(ClientState.hwndNotebook, &info));
  std::vector<std::string> tabs;
  for (const NotebookPageInfo &p : info.pages) tabs.push_back(p.tab_text);
  // Comparing whole vectors checks the number of pages and their order as well as each text.
  EXPECT_EQ(tabs, c.tabs);
  EXPECT_EQ(ItemText(kStatusPage, kStateField), c.wait_word);
  EXPECT_EQ(ItemText(kStatusPage, kNameLabel), c.host_label);
  EXPECT_EQ(FrameIcon(), kNotSetIcon);
  // The module's accelerator table closes the window with F3 as well.
  ASSERT_TRUE(InputKey(AF_VIRTUALKEY, VK_F3));
  EXPECT_TRUE(Pump());
}

const std::vector<std::string> kEnglishTabs{"User Info", "Host Info", "Status Info", "Service Info"};

// Countries 49 and 44 are both set explicitly, but only 49 has a module; 44 must fall back to the
// English texts and kivro.HLP, just like a profile without a country.
INSTANTIATE_TEST_SUITE_P(
    StartUpCountry, StartUpCountry,
    ::testing::Values(CountryCase{"c_locale_country_1", "", false, "kivro.HLP", kEnglishTabs, "Wait", "Host:"},
                      CountryCase{"country_0", "iCountry=0\n", false, "kivro.HLP", kEnglishTabs, "Wait", "Host:"},
                      CountryCase{"country_49_german_module",
                                  "iCountry=49\n",
                                  true,
                                  "kivro049.HLP",
                                  {"Benutzer", "Rechner", "Status", "Dienst"},
                                  "Warten",
                                  "Rechner:"},
                      CountryCase{"country_44_without_module", "iCountry=44\n", false, "kivro.HLP", kEnglishTabs,
                                  "Wait", "Host:"}),
    [](const auto &p) { return std::string(p.param.label); });

// ---- Exit code 1: no worker thread ------------------------------------------

class StartUpExitCode : public UiTest {};

// An environment in which no thread can be started.
class NoThreadStarts : public BaseEnvWrapper {
 public:
  // Wraps the environment in force at construction, which the test later puts back through
  // target().
  NoThreadStarts() : BaseEnvWrapper(CurrentBaseEnv()) {}
  APIRET StartThread(const ThreadRequest &, JoinableThread *) override { return ERROR_MAX_THRD_REACHED; }
};

TEST_F(StartUpExitCode, no_worker_thread_exits_1) {
  {
    std::FILE *f = std::fopen(profile_path_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // No plain password, which the start takes over into the store before
    // the worker.
    std::fputs(DefaultProfile("Password=").c_str(), f);
    std::fclose(f);
  }
  const std::string profile = ProfileFile();
  NoThreadStarts no_threads;
  // The environment is a local object, so the former one must be set again before this function
  // returns.
  SetBaseEnv(&no_threads);
  char program[] = "kivro";
  char *argv[] = {program, nullptr};
  // EXPECT rather than ASSERT: a wrong exit code must not leave the function before the
  // environment is put back.
  EXPECT_EQ(KivroMain(1, argv), 1);
  SetBaseEnv(&no_threads.target());
  // A zero handle shows that the failed worker start ended the program before it reached the
  // window system.
  EXPECT_EQ(ClientState.hab, 0u) << "the window system was started";
  EXPECT_EQ(ClientState.hwndFrame, 0u);
  EXPECT_EQ(ProfileFile(), profile) << "the settings were written";
}

// ---- The program as a process (own network namespace) ----------------------

class StartUpProgram : public ProgramTest {};

TEST_F(StartUpProgram, sigterm_saves_the_settings_and_exits_0) {
  WriteProfile(KivroProfile("Hostname=home\nDomain=example.test\n"));
  ChildProcess program;
  ASSERT_TRUE(program.Start({KIVRO_PROGRAM}, Environment(), ChildFiles{.out = Log("first.err")}));
  // Until the program handles its signals, SIGTERM would have its default effect and kill it
  // without any saving.
  ASSERT_TRUE(program.WaitWhileRunning([&] { return SignalsTaken(program.pid()); }, 10s)) << ReadFile(Log("first.err"));
  ASSERT_TRUE(program.Signal(SIGTERM));
  int code = -1;
  ASSERT_TRUE(program.WaitExit(20s, &code)) << "no orderly exit: " << ReadFile(Log("first.err"));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ProfileValue("Daemon"), "N") << ProfileFile();
  EXPECT_EQ(ProfileValue("Interval"), "3");
  EXPECT_EQ(ProfileValue("Hostname"), "home");
  EXPECT_EQ(ProfileValue("LastUpdate"), "0");
}

TEST_F(StartUpProgram, second_start_on_the_same_profile_says_so_and_exits) {
  WriteProfile(KivroProfile("Hostname=home\nDomain=example.test\n"));
  ChildProcess first;
  ASSERT_TRUE(first.Start({KIVRO_PROGRAM}, Environment(), ChildFiles{.out = Log("first.err")}));
  // The second program may start only when the first holds the lock; otherwise either of them
  // could win and the wrong one be refused.
  ASSERT_TRUE(first.WaitWhileRunning([&] { return HoldsFlock(first.pid()); }, 10s)) << ReadFile(Log("first.err"));

  ChildProcess second;
  ASSERT_TRUE(second.Start({KIVRO_PROGRAM, "/MIN"}, Environment(), ChildFiles{.out = Log("second.err")}));
  int code = -1;
  ASSERT_TRUE(second.WaitExit(10s, &code)) << "the second program kept running";
  EXPECT_EQ(code, 1) << "a refused start ends with code 1";
  EXPECT_NE(ReadFile(Log("second.err")).find("already running"), std::string::npos) << ReadFile(Log("second.err"));

  // The refused start must leave the first instance unharmed: it still answers SIGTERM and
  // replaces the 1 in code with its own 0.
  ASSERT_TRUE(first.Signal(SIGTERM));
  ASSERT_TRUE(first.WaitExit(20s, &code)) << ReadFile(Log("first.err"));
  EXPECT_EQ(code, 0);
}

struct ProgramCountryCase {
  const char *label;
  bool beside_the_module;
  const char *line;
};

class StartUpProgramCountry : public StartUpProgram, public ::testing::WithParamInterface<ProgramCountryCase> {};

// Both cases use the same profile with country 49; only the directory the program runs from
// differs, so the language of the logged line shows whether the module was found.
TEST_P(StartUpProgramCountry, country_49_logs_in_german_only_with_the_module_beside_the_program) {
  const ProgramCountryCase &c = GetParam();
  FakeService::Options options;
  options.ports = {80};
  FakeService service(options);
  ASSERT_TRUE(service.Start()) << service.Error();
  // A default answer rather than a single queued one, as the number of requests that arrive is not
  // fixed.
  service.SetDefault(80, FakeAction::Answer("HTTP/1.0 200 OK\r\n\r\nstatus=1\n"));

  std::string program = KIVRO_PROGRAM;
  if (!c.beside_the_module) {
    std::filesystem::create_directories(dir_ / "bin");
    const std::filesystem::path copy = dir_ / "bin" / "kivro";
    // Copies the program alone into a new directory, which leaves the module behind.
    std::filesystem::copy_file(program, copy);
    ASSERT_FALSE(std::filesystem::exists(dir_ / "bin" / "kivro049.DLL"));
    program = copy.string();
  } else {
    // Checked up front so that a module missing from the build shows here and not as a wrong
    // language in the log.
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(program).parent_path() / "kivro049.DLL"));
  }
  WriteProfile(
      KivroProfile("iCountry=49\nLogin=alice\nHostname=home\nDomain=example.test\nDevice=lo\n"
                   "Proxy=N\nNat=N\n"));
  ChildProcess child;
  ASSERT_TRUE(child.Start({program}, Environment(), ChildFiles{.out = Log("child.err")}));
  ASSERT_TRUE(child.WaitWhileRunning([&] { return SignalsTaken(child.pid()); }, 10s)) << ReadFile(Log("child.err"));
  // SIGUSR1 is the Update button. Before the page exists and has the
  // interface's address the program says it made no update; only then is it
  // asked again (a signal sent during an update would queue another one).
  std::size_t refused = 0;
  ASSERT_TRUE(child.Signal(SIGUSR1));
  const bool logged = WaitUntil(
      [&] {
        // Looked for first, so that no further signal is sent once the update has been logged.
        if (ReadFile(Log("child.err")).find(c.line) != std::string::npos) return true;
        // Sends one signal for each new refusal. With refused at 0 and one such line in the log,
        // it signals and sets refused to 1; the next polls still count 1 and send nothing until a
        // second refusal appears.
        if (const std::size_t now = CountOf(ReadFile(Log("child.err")), "; no update made"); now > refused) {
          refused = now;
          child.Signal(SIGUSR1);
        }
        return false;
      },
      20s);
  EXPECT_TRUE(logged) << ReadFile(Log("child.err"));
  // Holds for both cases: the module's name stays out of the log even where the module is absent.
  EXPECT_EQ(ReadFile(Log("child.err")).find("kivro049"), std::string::npos) << ReadFile(Log("child.err"));
  ASSERT_TRUE(child.Signal(SIGTERM));
  int code = -1;
  ASSERT_TRUE(child.WaitExit(20s, &code)) << ReadFile(Log("child.err"));
  EXPECT_EQ(code, 0);
  service.Stop();
}

// The address in both lines is that of the loopback device, which the profile selects with
// Device=lo.
INSTANTIATE_TEST_SUITE_P(
    StartUpProgram, StartUpProgramCountry,
    ::testing::Values(ProgramCountryCase{"with_the_module", true, "home.example.test auf 127.0.0.1 gesetzt."},
                      ProgramCountryCase{"without_the_module", false, "home.example.test set to 127.0.0.1."}),
    [](const auto &p) { return std::string(p.param.label); });

}  // namespace
