// The error file: the raw answer of an update that carried no status.
//
// "kivro.err" in the current directory is written as a new file (mode 0600)
// that replaces the old one whole (platform/base/atomic_file.h), in text
// mode: every LF becomes CR LF, every other byte (zero bytes too) is written
// unchanged, except that each occurrence of a masked text (the password, raw
// and percent-encoded, which a service that echoes the request would hand
// back) is written as kErrorFileMask. A symbolic link or anything but an
// ordinary file at that name is left alone, and nothing is written. A failure
// is reported to the caller with errno telling why, and a message goes to
// standard error.
#pragma once

#include <cstddef>
#include <span>

/// What a masked text is written as.
inline constexpr char kErrorFileMask[] = "********";

/// Replaces the error file's content with the first length bytes of data,
/// each occurrence of a text of masked (empty ones are skipped) written as
/// kErrorFileMask; where two start at the same byte the longer one counts.
/// True when the whole answer is in the file. False when it was refused or
/// could not be written, with errno set: ELOOP for a symbolic link, EISDIR
/// for a folder, EINVAL for another file that is not an ordinary one, else
/// the failing call's error.
bool WriteErrorFile(const char *data, std::size_t length, std::span<const char *const> masked);
