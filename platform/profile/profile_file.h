// The profile's file on disk: where a write lands, the one atomic write that
// replaces it, the unfinished saves a killed run leaves, and moving aside a
// file that cannot be parsed.
//
// A profile that is a symbolic link (as dotfile managers keep configuration)
// is read through the link and written in the folder of the file the link
// leads to, so the link stays. A save writes a temporary file beside that
// file, named "<name>.kivro-save-XXXXXX" and locked (flock) while it is
// written, flushes it, renames it over the file and flushes the folder: the
// file holds either the old settings or the new ones, whole, at any moment.
//
// Thread rules: any thread; the profile calls them under their own lock.
#pragma once

#include <string>
#include <string_view>

/// The folder that holds the file at path: "." for a bare name, "/" for a
/// file in the root.
std::string FolderOf(const std::string &path);

/// The file that a write of the profile at path replaces: what path names
/// when it is a file or missing, else where its symbolic links lead (the file
/// there may be missing yet: the first save creates it). False with errno set
/// when the links cannot be followed (a loop, a folder that cannot be read).
/// REQUIRES: path not empty.
bool ResolveProfileTarget(const std::string &path, std::string *target);

/// Replaces target with data: a temporary file beside it (mode 0600),
/// flushed, renamed over it, the folder flushed. False with errno set and
/// *step naming what failed; no temporary file is left behind then.
bool ReplaceFile(const std::string &target, std::string_view data, const char **step);

/// Removes the temporary files of saves of target that a killed run left in
/// its folder, each said on standard error. A file that a running save holds
/// locked, or that is not a regular file of this user, is left alone.
void RemoveUnfinishedSaves(const std::string &target);

/// Moves the file at path aside to "<path>.corrupt-YYYYMMDD-HHMMSS", a number
/// added rather than replace an earlier one. True with *aside its new name.
bool MoveAside(const std::string &path, std::string *aside);
