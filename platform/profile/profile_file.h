// SPDX-License-Identifier: GPL-2.0-or-later
// The profile's file on disk: reading it through its symbolic link, the one
// atomic write that replaces it, the unfinished saves a killed run leaves, and
// moving aside a file that cannot be parsed.
//
// A profile that is a symbolic link (as dotfile managers keep configuration)
// is read through the link and written in the folder of the file the link
// leads to, so the link stays. A save replaces that file with one atomic
// write (platform/base/atomic_file.h): the file holds either the old settings
// or the new ones, whole, at any moment.
//
// Thread rules: any thread; the profile calls them under their own lock.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The largest profile file that is read: settings take a few hundred bytes,
/// and a larger file is not held in memory for the whole run.
inline constexpr std::size_t kMaxProfileBytes = 1024 * 1024;

/// What reading the profile's file found.
enum class ProfileRead {
  kRead,         // *data holds the whole file
  kMissing,      // there is no file yet: a first start
  kNotExamined,  // its links or the file cannot be examined; errno set
  kNotRegular,   // a folder, a FIFO, a device: never opened for reading
  kUnreadable,   // it cannot be opened or read; errno set
  kTooLarge,     // it holds more than kMaxProfileBytes: not read
};

/// Reads the profile at path, through its symbolic links: *target is the
/// file that they lead to, which a write replaces and a move aside moves.
/// Before reading, the temporary files of saves of target that a killed run
/// left are removed, each said on standard error; a file that a running save
/// holds locked, or that is not a regular file of this user, is left alone.
/// REQUIRES: path not empty.
ProfileRead ReadProfileFile(const std::string &path, std::string *target, std::string *data);

/// What writing the profile's file did.
enum class ProfileWrite {
  kWritten,     // the file holds data
  kNotRegular,  // the file that path leads to is no longer a regular file
  kFailed,      // errno set, *step naming what failed
};

/// Replaces the file that path leads to with data, making its missing
/// folders (mode 0700) first: a temporary file beside it (mode 0600),
/// flushed, renamed over it, the folder flushed. On a failure no temporary
/// file is left behind.
/// REQUIRES: path not empty.
ProfileWrite WriteProfileFile(const std::string &path, std::string_view data, const char **step);

/// Moves the file at path aside to "<path>.corrupt-YYYYMMDD-HHMMSS", a number
/// added rather than replace an earlier one. True with *aside its new name.
bool MoveAside(const std::string &path, std::string *aside);
