// SPDX-License-Identifier: GPL-2.0-or-later
// Writing a file whole: replacing one, or creating one that is not there yet,
// so that a reader, or a run killed at any moment, finds the old file or the
// new one, never a part of it.
//
// The bytes go to a temporary file beside the target, "<name>.kivro-save-"
// and six letters or digits, created with mode 0600 and locked (flock) while
// it is written. It is flushed (fsync) and then put in place: renamed over the
// target (Replace), or linked to the target's name only when nothing has that
// name (Create). The folder is flushed last, so the new name is on disk too.
// A target that is a symbolic link is replaced, never followed, and the new
// file never takes an old file's mode or links: it is a new file.
//
// On a failure the temporary file is removed. A killed run leaves it behind;
// RemoveUnfinishedWrites removes it at the next start, and leaves alone one
// that a running write holds locked.
//
// Thread rules: any thread; one AtomicFile belongs to one thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/unique_fd.h"

/// One atomic write of the file name in a folder.
class AtomicFile {
 public:
  AtomicFile() = default;
  /// Removes the temporary file unless it was put in place.
  ~AtomicFile();
  AtomicFile(const AtomicFile &) = delete;
  AtomicFile &operator=(const AtomicFile &) = delete;

  /// Creates and locks the temporary file for name in folder (an open
  /// folder, or AT_FDCWD for the current one). False with errno set.
  /// REQUIRES: name is a file name without a slash; folder stays open until
  /// the write is finished.
  bool Begin(int folder, const char *name);

  /// Appends length bytes to the temporary file. False with errno set.
  bool Write(const void *data, std::size_t length);

  /// Puts the file written in place of name, whatever name was. False with
  /// errno set and the temporary file removed.
  bool Replace();

  /// Puts the file written at name only when nothing has that name: false
  /// with errno EEXIST when something has, and the temporary file removed.
  bool Create();

  /// What failed last, for a message: "creating a temporary file", "writing",
  /// "setting its mode", "flushing", "renaming", "linking".
  const char *step() const { return step_; }

 private:
  bool Finish(bool replace);
  bool PutInPlace(bool replace);
  void Discard();

  int folder_ = -1;
  UniqueFd fd_;
  std::string name_;
  std::string temporary_;
  const char *step_ = "";
};

/// Replaces name in folder with length bytes of data. False with errno set
/// and *step naming what failed.
bool ReplaceFileAt(int folder, const char *name, const void *data, std::size_t length, const char **step);

/// Creates name in folder with length bytes of data when nothing has that
/// name yet; EEXIST when something has. False with errno set and *step
/// naming what failed.
bool CreateFileAt(int folder, const char *name, const void *data, std::size_t length, const char **step);

/// True when entry is the name of a temporary file of a write of name: the
/// form AtomicFile makes, or ".<name>.<16 hex digits>.tmp", which the
/// password store's writes made before.
bool IsUnfinishedWriteOf(std::string_view entry, std::string_view name);

/// Removes from folder (open, and shown as folder_path in messages) the
/// temporary files of writes of name that a killed run left, each said on
/// standard error as "left by <whose> that did not finish". A file that a
/// running write holds locked, or that is not a regular file of this user,
/// is left alone.
void RemoveUnfinishedWrites(int folder, const std::string &folder_path, const char *name, const char *whose);
