// SPDX-License-Identifier: GPL-2.0-or-later
// The command line: the start mode, and the requests answered without
// starting (help, version, a usage error).
// Thread rules: the first thread, before anything else starts.
#pragma once

/// How the main window starts: shown, minimised, or hidden.
enum class StartMode { kNormal, kMinimized, kHidden };

/// What the command line asks for.
enum class CommandAction { kRun, kHelp, kVersion, kUsageError };

struct CommandLine {
  CommandAction action = CommandAction::kRun;
  StartMode mode = StartMode::kNormal;
  /// For kUsageError: the argument that is not understood.
  const char *bad_argument = nullptr;
};

/// Reads the first argument only; the ones after it are never looked at.
/// /HIDE and /MIN in any case, or their spellings --hide and --minimized,
/// choose the start mode; -h/--help and -V/--version ask for an answer; a
/// session manager's -session (its ID follows) and "--" start normally, as
/// does any word that does not start with '-'. Another argument that starts
/// with '-' is a usage error. Writes nothing.
CommandLine ParseCommandLine(int argc, char **argv);

/// The start mode the command line asks for; kNormal where it asks for
/// something else.
StartMode ParseStartMode(int argc, char **argv);

/// Answers what the command line asks for other than a run: the help and the
/// version on standard output (exit code 0), a usage error with the usage on
/// standard error (exit code 2). Returns the exit code, or -1 when the program
/// is to run.
int AnswerCommandLine(int argc, char **argv);
