// SPDX-License-Identifier: GPL-2.0-or-later
// The user profile: the program's settings file.
//
// One INI file (GLib's key-file format), profile applications as groups and
// keys as keys: $KIVRO_PROFILE, else $XDG_CONFIG_HOME/kivro/user.ini, else
// ~/.config/kivro/user.ini. The file is read at the first call and written
// through at every write that changes it, or once at the end of a
// ProfileBatch for all the writes inside it. Each write replaces the whole
// file atomically (a temporary file beside it, flushed, renamed over it,
// the folder flushed), mode 0600; a run killed during a save leaves the old
// file or the new one whole, and the next start removes the temporary file.
// Folders that the write needs are created with mode 0700.
//
// A profile that is a symbolic link (as dotfile managers keep configuration)
// is read through it and written in the folder of the file it leads to,
// resolved again at each write; the link stays. A file that is there but
// cannot be read is never overwritten unread: a file that cannot be parsed is
// moved aside to "<file>.corrupt-YYYYMMDD-HHMMSS" (a number is added rather
// than replace an earlier one) and the run goes on with an empty profile; a
// file that cannot be opened, that is no regular file or that is larger than
// 1 MB (a settings file holds a few hundred bytes; a larger one is not held
// in memory for the run) leaves the profile empty and refuses every write for
// the run. Each case says so on standard error.
//
// Texts are UTF-8. Every stored value is read: one that is not UTF-8 is taken
// as Latin-1 and converted, said on standard error with its key, and written
// back as UTF-8 at the next write; a UTF-8 byte-order mark at the start of
// the file is accepted.
//
// Thread rules: called on the UI thread and at start-up. Calls are serialised
// by an internal lock, so a stray call from another thread is safe, not fast.
#pragma once

#include <string>

#include "platform/base/platform_types.h"

using HINI = ULONG;

/// The user profile. HINI_PROFILE means the same file on this platform.
inline constexpr HINI HINI_PROFILE = 0;
inline constexpr HINI HINI_USERPROFILE = 0xFFFFFFFFu;

/// Copies the text of key under app, or default_text when the key is missing
/// or cannot be read, into buffer[size]: cut to size - 1 bytes at a whole
/// UTF-8 character and zero-terminated. Returns the bytes copied including
/// the zero, 0 when nothing could be copied. default_text may be buffer
/// itself. A null default_text counts as the empty text.
/// REQUIRES: app and key not null; buffer holds size bytes.
ULONG PrfQueryProfileString(HINI hini, PCSZ app, PCSZ key, PCSZ default_text, PVOID buffer, ULONG size);

/// The value of key under app read as atoi reads a text (leading blanks, a
/// sign, the digits up to the first other character, 0 when there are none;
/// values beyond 32 bits are clamped), or default_value when the key is
/// missing or cannot be read.
LONG PrfQueryProfileInt(HINI hini, PCSZ app, PCSZ key, LONG default_value);

/// Stores value as the text of key under app. A null value deletes the key;
/// a null key deletes the whole application. TRUE when the profile holds
/// the change on disk (or nothing had to change).
BOOL PrfWriteProfileString(HINI hini, PCSZ app, PCSZ key, PCSZ value);

/// Stores length bytes of data under key. No data or a length of 0 deletes
/// the key. The file holds texts only: data must be UTF-8 text without a zero
/// byte (one trailing zero is dropped); other data is refused with FALSE.
BOOL PrfWriteProfileData(HINI hini, PCSZ app, PCSZ key, PVOID data, ULONG length);

/// TRUE with *size the length of the key's text plus its zero when key is
/// stored under app; FALSE when it is not.
BOOL PrfQueryProfileSize(HINI hini, PCSZ app, PCSZ key, ULONG *size);

/// Starts a batch: until the matching CommitProfileBatch, writes change the
/// profile in memory only. Batches nest; the outermost commit writes.
void BeginProfileBatch();

/// Ends a batch: the profile is written once, in one atomic replacement, when
/// the batch changed it (and the file does not hold it already). TRUE when
/// the profile holds the batch's writes on disk; FALSE without an open batch.
BOOL CommitProfileBatch();

/// The writes of one scope, written together when it ends.
class ProfileBatch {
 public:
  ProfileBatch() { BeginProfileBatch(); }
  ~ProfileBatch() { CommitProfileBatch(); }
  ProfileBatch(const ProfileBatch &) = delete;
  ProfileBatch &operator=(const ProfileBatch &) = delete;
};

/// The path of the profile file in use (resolved at the first call).
const char *ProfilePath();

/// The path the profile file is found at, from the environment as it is now,
/// without reading the file ("" when there is no location): what ProfilePath
/// gives once the file is read.
std::string ProfileLocation();

/// Forgets the profile: the next call resolves the path from the environment
/// again and reads the file anew.
void PrfResetForTesting();
