// The error file: the raw answer of an update that carried no status.
//
// "kivro.err" in the current directory is created (mode 0644) or emptied and
// rewritten in text mode: every LF becomes CR LF, every other byte (zero
// bytes too) is written unchanged. It is locked against other writers while
// open (flock, taken before it is emptied) and never written through a
// symbolic link or into anything but an ordinary file: such a file is left
// alone. Failures are not reported to the caller; a message goes to standard
// error.
#pragma once

#include <cstddef>

/// Replaces the error file's content with the first length bytes of data.
void WriteErrorFile(const char *data, std::size_t length);
