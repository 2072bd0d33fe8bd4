// SPDX-License-Identifier: GPL-2.0-or-later
// Making the program's own folders: the profile's, the instance lock's and
// the password store's, each readable by its user only.
//
// Thread rules: any thread.
#pragma once

#include <string>

/// Creates folder and every missing folder above it, each new one with mode
/// 0700. A folder that is there already is left as it is, its mode among it
/// (a symbolic link to a folder counts as one). True when folder is there at
/// the end; false with errno set and *failed (when given) naming the folder
/// that could not be made: a file in the way gives ENOTDIR.
/// REQUIRES: folder not empty.
bool MakePrivateFolders(const std::string &folder, std::string *failed = nullptr);
