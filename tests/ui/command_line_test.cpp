// SPDX-License-Identifier: GPL-2.0-or-later
// The command line: the start mode, help, version and usage errors, read by
// the parser and answered by the real program.
#include "ui/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/test_files.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;

// argv as main gets it: the program name first, a null pointer last. The
// texts are copies, since getopt may reorder the pointers.
class Argv {
 public:
  // The pointers are taken in a second pass, after the last push_back. A growing vector moves its
  // strings, and a short string keeps its text inside the object, so a pointer taken earlier could
  // dangle. For the same reason a copy of an Argv would still point into the original's texts.
  explicit Argv(const std::vector<const char *> &args) {
    texts_.push_back("kivro");
    for (const char *a : args) texts_.push_back(a);
    for (std::string &t : texts_) pointers_.push_back(t.data());
    pointers_.push_back(nullptr);
  }
  // The closing null pointer is not counted: {"--help"} makes three pointers and an argc of 2.
  int argc() const { return static_cast<int>(pointers_.size()) - 1; }
  char **argv() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char *> pointers_;
};

// The quotes make an empty argument visible: {""} is shown as '' while no arguments at all are
// shown as (none).
std::string Shown(const std::vector<const char *> &args) {
  std::string shown;
  for (const char *a : args) shown += std::string(" '") + a + "'";
  return shown.empty() ? " (none)" : shown;
}

// One command line and what the parser must make of it. Where the action is not kRun, mode is
// kNormal; a null bad leaves bad_argument unchecked.
struct ParseCase {
  std::vector<const char *> args;
  CommandAction action;
  StartMode mode;
  const char *bad;  // the argument named in a usage error
};

TEST(CommandLine, reads_the_first_argument_only_and_refuses_only_unknown_options) {
  using A = CommandAction;
  using M = StartMode;
  const ParseCase cases[] = {
      {{}, A::kRun, M::kNormal, nullptr},
      {{"/HIDE"}, A::kRun, M::kHidden, nullptr},
      {{"/hide"}, A::kRun, M::kHidden, nullptr},
      {{"/HiDe"}, A::kRun, M::kHidden, nullptr},
      {{"/MIN"}, A::kRun, M::kMinimized, nullptr},
      {{"/min"}, A::kRun, M::kMinimized, nullptr},
      {{"--hide"}, A::kRun, M::kHidden, nullptr},
      {{"--minimized"}, A::kRun, M::kMinimized, nullptr},
      {{"--help"}, A::kHelp, M::kNormal, nullptr},
      {{"-h"}, A::kHelp, M::kNormal, nullptr},
      {{"--version"}, A::kVersion, M::kNormal, nullptr},
      {{"-V"}, A::kVersion, M::kNormal, nullptr},
      // A word that only begins like a switch, or is none, is an ordinary
      // argument: a normal start.
      {{"/HIDEX"}, A::kRun, M::kNormal, nullptr},
      {{"/MINI"}, A::kRun, M::kNormal, nullptr},
      {{"/HID"}, A::kRun, M::kNormal, nullptr},
      {{"HIDE"}, A::kRun, M::kNormal, nullptr},
      {{"foo"}, A::kRun, M::kNormal, nullptr},
      {{""}, A::kRun, M::kNormal, nullptr},
      // The second argument is never looked at, whatever it holds.
      {{"/MIN", "/HIDE"}, A::kRun, M::kMinimized, nullptr},
      {{"/hide", "/MIN"}, A::kRun, M::kHidden, nullptr},
      {{"foo", "/HIDE"}, A::kRun, M::kNormal, nullptr},
      {{"/hide", "junk"}, A::kRun, M::kHidden, nullptr},
      {{"/HIDE", "--help"}, A::kRun, M::kHidden, nullptr},
      {{"/MIN", "-x"}, A::kRun, M::kMinimized, nullptr},
      {{"--help", "junk"}, A::kHelp, M::kNormal, nullptr},
      {{"--version", "--bogus"}, A::kVersion, M::kNormal, nullptr},
      {{"--", "/HIDE"}, A::kRun, M::kNormal, nullptr},
      // A desktop session restored by its session manager.
      {{"-session", "10d2e3c4f5a6b7c8d9e0f1a2b3c4d5e6f7_1234567890_123456"}, A::kRun, M::kNormal, nullptr},
      {{"--session", "id"}, A::kRun, M::kNormal, nullptr},
      {{"-session"}, A::kRun, M::kNormal, nullptr},
      // Only an unknown option is refused.
      {{"--bogus"}, A::kUsageError, M::kNormal, "--bogus"},
      {{"--bogus", "--help"}, A::kUsageError, M::kNormal, "--bogus"},
      {{"--hide=yes"}, A::kUsageError, M::kNormal, "--hide=yes"},
      {{"--HIDE"}, A::kUsageError, M::kNormal, "--HIDE"},
      {{"-x"}, A::kUsageError, M::kNormal, "-x"},
      {{"-xh"}, A::kUsageError, M::kNormal, "-xh"},
      {{"-hV"}, A::kUsageError, M::kNormal, "-hV"},
      {{"-"}, A::kUsageError, M::kNormal, "-"},
      {{"-sessions"}, A::kUsageError, M::kNormal, "-sessions"},
  };
  for (const ParseCase &c : cases) {
    // Each case gets its own Argv, so a reordering by one parse cannot reach the next case.
    Argv argv(c.args);
    const CommandLine line = ParseCommandLine(argv.argc(), argv.argv());
    EXPECT_EQ(line.action, c.action) << Shown(c.args);
    EXPECT_EQ(line.mode, c.mode) << Shown(c.args);
    if (c.bad != nullptr) {
      // A missing bad_argument ends the test here, before the texts are compared.
      ASSERT_NE(line.bad_argument, nullptr) << Shown(c.args);
      EXPECT_STREQ(line.bad_argument, c.bad) << Shown(c.args);
    }
    // The second parse gets the same argv after the first has been over it, and must still agree.
    // {"/MIN", "-x"} gives kMinimized, while {"--help"} and {"--bogus"} give kNormal because they
    // do not start the program.
    EXPECT_EQ(ParseStartMode(argv.argc(), argv.argv()), c.action == A::kRun ? c.mode : M::kNormal) << Shown(c.args);
  }
}

// The expected texts are searched for as parts of the output, so the usage need not be repeated in
// full.
struct AnswerCase {
  std::vector<const char *> args;
  int code;
  const char *on_stdout;  // text standard output holds ("" for nothing at all)
  const char *on_stderr;
};

TEST(CommandLine, answers_help_and_version_on_stdout_and_errors_on_stderr) {
  const AnswerCase cases[] = {
      // Answered on standard output, whatever follows.
      {{"--help"}, 0, "Usage: kivro", ""},
      {{"--version"}, 0, "kivro " KIVRO_VERSION "\n", ""},
      {{"--help", "junk"}, 0, "Usage: kivro", ""},
      // Refused on standard error, with the usage.
      {{"--frobnicate"}, 2, "", "unknown option '--frobnicate'"},
      {{"-xh"}, 2, "", "unknown option '-xh'"},
  };
  for (const AnswerCase &c : cases) {
    Argv argv(c.args);
    // Both streams are captured before the call and fetched right after it. Fetching ends the
    // capture, so the messages of failed expectations below reach the real output.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = AnswerCommandLine(argv.argc(), argv.argv());
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code) << Shown(c.args);
    // Searching for an empty text always succeeds, so a stream that must stay silent needs a
    // comparison of its own.
    if (c.on_stdout[0] == '\0') {
      EXPECT_EQ(out, "") << Shown(c.args);
    } else {
      EXPECT_NE(out.find(c.on_stdout), std::string::npos) << Shown(c.args) << "\n" << out;
    }
    if (c.on_stderr[0] == '\0') {
      EXPECT_EQ(err, "") << Shown(c.args);
    } else {
      EXPECT_NE(err.find(c.on_stderr), std::string::npos) << Shown(c.args) << "\n" << err;
    }
  }
  // Only the first element spells out its type; the other lists take theirs from it. These command
  // lines ask for a start, among them an unknown word and a session manager's restore.
  for (const std::vector<const char *> &args :
       {std::vector<const char *>{"/HIDE"}, {"/hide", "junk"}, {"/HIDEX"}, {"-session", "id"}}) {
    Argv run(args);
    testing::internal::CaptureStderr();
    // -1 stands apart from the exit codes 0 and 2: nothing was answered, and the caller is to go
    // on and start.
    EXPECT_EQ(AnswerCommandLine(run.argc(), run.argv()), -1) << Shown(args);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << Shown(args);
  }
}

TEST(CommandLine, help_names_the_environment_the_signals_the_files_and_the_ipv6_keys) {
  // The help is produced inside the test process. Each item is only looked up, so the wording
  // around it may change, but dropping one of these names fails the test with that name shown.
  Argv argv({"--help"});
  testing::internal::CaptureStdout();
  AnswerCommandLine(argv.argc(), argv.argv());
  const std::string help = testing::internal::GetCapturedStdout();
  for (const char *item :
       {"/HIDE", "/MIN", "--hide", "--minimized", "--version", "-session", "KIVRO_SERVICE_HOST", "KIVRO_PROFILE",
        "KIVRO_NET_TIMEOUT", "KIVRO_SECRETS", "SIGTERM", "SIGUSR1", "user.ini", "kivro.err", ".lock", "Exit codes"}) {
    EXPECT_NE(help.find(item), std::string::npos) << item;
  }
  for (const char *key : {"IPv6=N|Y|only", "IPv6Temporary=Y", "IPv6Suffix=", "IPv6Query=pair|myipv6", "LastIP6"}) {
    EXPECT_NE(help.find(key), std::string::npos) << key;
  }
}

// The real program answers without starting: no profile is read or written,
// no lock taken, whatever the environment holds.
TEST(CommandLineProgram, answers_before_it_starts_and_exits_with_its_code) {
  // The process id in the name keeps test programs running at the same time out of each other's
  // folder. A folder left by an earlier run with the same id is removed first, as an old profile
  // in it would upset the checks at the end.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kivro-command-line-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string profile = (dir / "user.ini").string();
  // Home and profile point into the scratch folder, where a profile or lock written by mistake
  // would show up. LC_ALL=C settles the locale, since the answers are compared with English texts.
  std::vector<std::string> env = {"HOME=" + dir.string(), "KIVRO_PROFILE=" + profile, "LC_ALL=C"};
  for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "PATH"}) {
    // An unset variable is left out; building a string from a null pointer would be undefined.
    if (const char *value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  const struct {
    const char *arg;
    int code;
    const char *text;
  } cases[] = {
      {"--help", 0, "Usage: kivro"},
      {"--version", 0, "kivro " KIVRO_VERSION},
      {"--no-such-switch", 2, "unknown option '--no-such-switch'"},
  };
  for (const auto &c : cases) {
    const std::string log = (dir / "out").string();
    ChildProcess program;
    // One log serves all cases, including the usage error that goes to standard error. Which
    // stream a text belongs to is checked by the in-process test above.
    ASSERT_TRUE(program.Start({KIVRO_PROGRAM, c.arg}, env, ChildFiles{.out = log}));
    int code = -1;
    // A program that started up instead of answering would keep running, and fails here after ten
    // seconds.
    ASSERT_TRUE(program.WaitExit(10s, &code)) << c.arg;
    EXPECT_EQ(code, c.code) << c.arg;
    EXPECT_NE(ReadFile(log).find(c.text), std::string::npos) << c.arg << "\n" << ReadFile(log);
  }
  // These checks must come before the folder is removed, or they would hold whatever the program
  // did.
  EXPECT_FALSE(std::filesystem::exists(profile));
  EXPECT_FALSE(std::filesystem::exists(profile + ".lock"));
  std::filesystem::remove_all(dir);
}

}  // namespace
