// Helpers that both password store backends share: the record key of a
// profile and the bounded copy of a password into the caller's buffer.
//
// Thread rules: pure functions, callable from any thread.
#pragma once

#include <cstddef>
#include <string>

/// The form of profile_path that keys its password record: absolute, with
/// the folder part resolved (symbolic links, "." and ".."), so that one
/// profile reached by two spellings finds one record. The file name itself
/// is kept as given; a folder that does not resolve is kept as written.
/// REQUIRES: profile_path not null.
std::string ProfileRecordKey(const char *profile_path);

/// Copies the first len bytes of src (fewer at a zero byte) into out[size],
/// zero-terminated, cut to whole UTF-8 characters. Returns the bytes copied.
/// REQUIRES: size > 0.
std::size_t CopySecretText(char *out, std::size_t size, const char *src, std::size_t len);
