/*
 * Turns argv into a start mode, a help or version request or a usage error, and answers those that
 * end the program. ParseCommandLine does all the parsing; ParseStartMode and AnswerCommandLine
 * each run it afresh and take their part of the result, so they can be called in either order.
 * Parsing uses getopt's global variables, so it must not run in two threads at once.
 */
#include "ui/command_line.h"

#include <getopt.h>
#include <strings.h>

#include <cstdio>

#include "platform/base/diagnose.h"
#include "ui/exit_codes.h"

namespace {

// getopt_long's codes for the long-only spellings of the switches.
enum : int { kOptHide = 0x100, kOptMinimized };

// With a null flag field getopt_long returns the last column. The long-only codes start at 0x100,
// above any single-character code, so they cannot collide with 'h', 'V', '?', ':' or 1. The zero
// row ends the table.
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"hide", no_argument, nullptr, kOptHide},
    {"minimized", no_argument, nullptr, kOptMinimized},
    {nullptr, 0, nullptr, 0},
};

// Shared by --help on standard output and usage errors on standard error; kHelp is printed for
// --help alone.
constexpr char kUsage[] =
    "Usage: kivro [/HIDE | /MIN | --hide | --minimized]\n"
    "       kivro --help | --version\n";

constexpr char kHelp[] =
    "Keeps one dynamic DNS name at an update service pointed at this machine's\n"
    "IPv4 address. With a display it opens its window and a tray icon; without\n"
    "one it runs hidden and writes its logbook to standard error.\n"
    "\n"
    "Arguments:\n"
    "  /HIDE, --hide         start hidden (the tray icon opens the window)\n"
    "  /MIN, --minimized     start minimised\n"
    "  -h, --help            show this help and exit\n"
    "  -V, --version         show the version and exit\n"
    "\n"
    "Environment:\n"
    "  KIVRO_SERVICE_HOST    host name of the update service (default localhost)\n"
    "  KIVRO_PROFILE         the profile file\n"
    "  KIVRO_NET_TIMEOUT     deadline of one transaction, 1 to 3600 seconds (default 30)\n"
    "  KIVRO_SECRETS         password store: file or secret-service (default automatic)\n"
    "  DISPLAY, WAYLAND_DISPLAY  a display: the window is shown\n"
    "\n"
    "Signals:\n"
    "  SIGTERM, SIGINT, SIGHUP   save the settings and end (exit code 0)\n"
    "  SIGUSR1                   update now, as the Update button\n"
    "\n"
    "Files:\n"
    "  $XDG_CONFIG_HOME/kivro/user.ini   the profile (else ~/.config/kivro/user.ini)\n"
    "  <profile>.lock                    one instance per profile\n"
    "  $XDG_DATA_HOME/kivro/             the password file and its key, where the\n"
    "                                    session has no Secret Service\n"
    "  kivro.err                         an answer without a status, in the current\n"
    "                                    folder (~/.local/state/kivro under the user unit)\n"
    "\n"
    "Exit codes: 0 a normal end; 1 the start refused (another instance runs on\n"
    "the profile, or its lock cannot be trusted); 2 bad arguments or environment.\n"
    "More in kivro(1).\n";

}  // namespace

// Help, version and the first error end the parse at once: in "--help --bad" the bad word is never
// seen, while "--bad --help" is a usage error.
CommandLine ParseCommandLine(int argc, char **argv) {
  CommandLine line;
  bool mode_given = false;
  // The first mode given wins: "/MIN --hide" starts minimised.
  const auto choose = [&](StartMode mode) {
    if (!mode_given) line.mode = mode;
    mode_given = true;
  };
  // A word that is no option: /HIDE or /MIN, else a usage error.
  const auto take_word = [&](char *text) {
    if (strcasecmp(text, "/HIDE") == 0) {
      choose(StartMode::kHidden);
    } else if (strcasecmp(text, "/MIN") == 0) {
      choose(StartMode::kMinimized);
    } else {
      line.action = CommandAction::kUsageError;
      line.bad_argument = text;
      return false;
    }
    return true;
  };
  // A leading '-': words come back in their order (code 1), so the first
  // switch of the line is the one that counts; ':' keeps getopt quiet.
  opterr = 0;
  optind = 0;  // a full new start of glibc's getopt
  for (;;) {
    // optind is 0 before the first call, though parsing begins at argv[1]. The value is kept to
    // see afterwards whether the call moved on.
    const int word = optind == 0 ? 1 : optind;  // the word this call starts in
    // Long options may be shortened while unambiguous: "--hi" is --hide, but "--h" fits --help as
    // well and comes back as '?'.
    const int code = getopt_long(argc, argv, "-:hV", kLongOptions, nullptr);
    if (code == -1) break;
    switch (code) {
      case 1:
        if (!take_word(optarg)) return line;
        break;
      case kOptHide: choose(StartMode::kHidden); break;
      case kOptMinimized: choose(StartMode::kMinimized); break;
      case 'h': line.action = CommandAction::kHelp; return line;
      case 'V': line.action = CommandAction::kVersion; return line;
      default:  // '?' an unknown option, ':' a missing value
        line.action = CommandAction::kUsageError;
        // A letter inside a group of short options leaves optind on its word.
        if (optind == word && optind < argc) {
          // For "-xh" as argv[1], the unknown x leaves optind at 1, so the letter is reported
          // together with its whole word.
          line.bad_letter = static_cast<char>(optopt);
          line.bad_argument = argv[word];
        } else {
          // For "-x" or "--bad" as argv[1], optind has already moved to 2, so the word to report
          // is the one before it.
          line.bad_argument = argv[optind - 1];
        }
        return line;
    }
  }
  // Words after "--" are words all the same.
  for (int i = optind; i < argc; ++i) {
    // Only the slash forms count here: "-- /HIDE" hides, while "-- --hide" is a usage error.
    if (!take_word(argv[i])) return line;
  }
  return line;
}

StartMode ParseStartMode(int argc, char **argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  // A line that asks for help or version, or is wrong, yields the normal mode whatever switches
  // came before.
  return line.action == CommandAction::kRun ? line.mode : StartMode::kNormal;
}

// Returns -1 when the program should go on starting, else the exit code to end with.
int AnswerCommandLine(int argc, char **argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  switch (line.action) {
    case CommandAction::kRun: return -1;
    case CommandAction::kHelp:
      std::fputs(kUsage, stdout);
      std::fputs("\n", stdout);
      std::fputs(kHelp, stdout);
      return kExitNormal;
    case CommandAction::kVersion: std::printf("kivro %s\n", KIVRO_VERSION); return kExitNormal;
    case CommandAction::kUsageError:
      if (line.bad_letter != '\0') {
        Diagnose("unknown option '-%c' in '%s'", line.bad_letter, line.bad_argument);
      } else {
        Diagnose("unknown argument '%s'", line.bad_argument);
      }
      std::fputs(kUsage, stderr);
      std::fputs("Try 'kivro --help' for more.\n", stderr);
      return kExitBadSettings;
  }
  return -1;
}
