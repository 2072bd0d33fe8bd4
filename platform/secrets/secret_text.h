// SPDX-License-Identifier: GPL-2.0-or-later
// What both password store backends share: the record key of a profile. The
// bounded copy of a password into the caller's buffer is CopyTextN
// (platform/base/text_copy.h).
//
// Thread rules: a pure function, callable from any thread.
#pragma once

#include <string>

/// The form of profile_path that keys its password record: absolute, with
/// the folder part resolved (symbolic links, "." and ".."), so that one
/// profile reached by two spellings finds one record. The file name itself
/// is kept as given; a folder that does not resolve is kept as written.
/// REQUIRES: profile_path not null.
std::string ProfileRecordKey(const char *profile_path);
