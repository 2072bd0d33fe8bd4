// SPDX-License-Identifier: GPL-2.0-or-later
// The error file: the raw answer of an update that carried no status.
//
// "kivro.err" in the current directory is written as a new file (mode 0600)
// that replaces the old one whole (platform/base/atomic_file.h), in text
// mode: every LF becomes CR LF, every other byte (zero bytes too) is written
// unchanged, except that the secrets of a request that a service echoes are
// written as kErrorFileMask: the value of the "pass=" key, from the key (in
// any case) to the next &, space or line end, and on where the password
// itself, raw or percent-encoded (either case of hex digits, "+" for a space),
// holds such a character and stands there whole; and the value of an
// "Authorization:" header, to its line end. The password's text elsewhere is
// left as it is: a short password would mask words and numbers of the
// answer, such as "HTTP/1.0 200" for the password "0". A symbolic link or anything but an
// ordinary file at that name is left alone, and nothing is written. A failure
// is reported to the caller with errno telling why, and a message goes to
// standard error.
#pragma once

#include <cstddef>
#include <span>

/// What a masked text is written as.
inline constexpr char kErrorFileMask[] = "********";

/// Replaces the error file's content with the first length bytes of data,
/// each secret value written as kErrorFileMask, a value of "pass=" as far as
/// the longest text of masked (the password in its forms; empty ones are
/// skipped) that stands there reaches.
/// True when the whole answer is in the file. False when it was refused or
/// could not be written, with errno set: ELOOP for a symbolic link, EISDIR
/// for a folder, EINVAL for another file that is not an ordinary one, else
/// the failing call's error.
bool WriteErrorFile(const char *data, std::size_t length, std::span<const char *const> masked);
