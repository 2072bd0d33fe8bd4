// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/command_line.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/base/diagnose.h"
#include "ui/exit_codes.h"

namespace {

// Turns the first argument into a start mode or a request that is answered without starting.
// ParseCommandLine makes the decision and prints nothing; ParseStartMode and AnswerCommandLine
// each call it afresh and take the part they need, so the two cannot disagree and may be called in
// either order. The usage text is kept apart from the long help because a usage error prints it
// alone.
constexpr char kUsage[] =
    "Usage: kivro [/HIDE | /MIN | --hide | --minimized | -session ID]\n"
    "       kivro --help | --version\n";

// Plain text that nothing checks against the code: a change to the options, the timeout range or
// the exit codes has to be repeated here by hand.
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
    "  -session ID           a start by the desktop's session manager: a normal start\n"
    "Only the first argument counts. A word that is not one of these starts the\n"
    "program normally; an unknown option (a word that starts with '-') is an error.\n"
    "\n"
    "Environment:\n"
    "  KIVRO_SERVICE_HOST    host name of the update service (default: the profile's\n"
    "                        Server key, else localhost)\n"
    "  KIVRO_PROFILE         the profile file\n"
    "  KIVRO_NET_TIMEOUT     deadline of one transaction, 1 to 3600 seconds (default 30)\n"
    "  KIVRO_SECRETS         password store: file or secret-service (default automatic)\n"
    "  DISPLAY, WAYLAND_DISPLAY  a display: the window is shown\n"
    "\n"
    "Profile keys for both records at a provider ([kivro], with Provider set):\n"
    "  IPv6=N|Y|only         N or missing: the A record alone; Y: the A and AAAA\n"
    "                        records in one request; only: the AAAA record alone\n"
    "  IPv6Temporary=Y       prefer a temporary (privacy) address to a stable one\n"
    "  IPv6Suffix=::1234     the interface's current global prefix with this suffix\n"
    "  IPv6Query=pair|myipv6 for custom: pair (the default) sends myip=<v4>,<v6>,\n"
    "                        myipv6 sends myip=<v4>&myipv6=<v6>\n"
    "  LastIP6               the address the AAAA record was last set to\n"
    "Our own service updates the A record alone.\n"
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
    "                                    folder: ~/.local/state/kivro (mode 0700) under\n"
    "                                    the user unit\n"
    "\n"
    "Exit codes: 0 a normal end; 1 the start refused (another instance runs on\n"
    "the profile, or its lock cannot be trusted); 2 bad arguments or environment.\n"
    "More in kivro(1).\n";

}  // namespace

// Later arguments have no effect: "--hide --help" starts hidden and shows no help.
CommandLine ParseCommandLine(int argc, char **argv) {
  CommandLine line;
  // Without arguments argv[1] is the null pointer that ends the array, which the comparisons below
  // must not be given.
  if (argc < 2) return line;
  const char *first = argv[1];
  // Compares the whole word with its case, so "--HIDE" and "--hidden" match nothing and end as
  // unknown options.
  const auto is = [first](const char *text) { return std::strcmp(first, text) == 0; };
  // Only the slash spellings ignore case: "/hide" and "/Hide" both start hidden.
  if (strcasecmp(first, "/HIDE") == 0 || is("--hide")) {
    line.mode = StartMode::kHidden;
  } else if (strcasecmp(first, "/MIN") == 0 || is("--minimized")) {
    line.mode = StartMode::kMinimized;
  } else if (is("-h") || is("--help")) {
    line.action = CommandAction::kHelp;
  } else if (is("-V") || is("--version")) {
    line.action = CommandAction::kVersion;
  } else if (first[0] == '-' && !is("--") && !is("-session") && !is("--session")) {
    // A desktop session restored by its session manager starts the program
    // with "-session ID" (Qt's spelling, also with two dashes): a normal
    // start. Any other option is one this program does not know.
    line.action = CommandAction::kUsageError;
    // Points into argv and is not a copy, so it is valid only as long as argv is. A lone "-" ends
    // up here too, while "--" starts normally.
    line.bad_argument = first;
  }
  // Any other word (/HIDEX, foo, an empty one) is an ordinary argument: a
  // normal start.
  return line;
}

// A line that asks for help, the version or an unknown option gives kNormal, so this result alone
// does not say that the program should run; AnswerCommandLine does.
StartMode ParseStartMode(int argc, char **argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  return line.action == CommandAction::kRun ? line.mode : StartMode::kNormal;
}

int AnswerCommandLine(int argc, char **argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  switch (line.action) {
    // -1 cannot be mistaken for an answer, as the exit codes returned here are 0 and 2.
    case CommandAction::kRun: return -1;
    case CommandAction::kHelp:
      // Requested help goes to standard output, so it can be piped to a pager; the usage after an
      // error goes to standard error.
      std::fputs(kUsage, stdout);
      std::fputs("\n", stdout);
      std::fputs(kHelp, stdout);
      return kExitNormal;
    case CommandAction::kVersion: std::printf("kivro %s\n", KIVRO_VERSION); return kExitNormal;
    case CommandAction::kUsageError:
      // Names the offending word first, so "kivro --hiden" shows the misspelt option above the
      // usage.
      Diagnose("unknown option '%s'", line.bad_argument);
      std::fputs(kUsage, stderr);
      std::fputs("Try 'kivro --help' for more.\n", stderr);
      return kExitBadSettings;
  }
  // Each case above returns, so this is reached only by a value outside the enumeration, which
  // then counts as a normal run.
  return -1;
}
