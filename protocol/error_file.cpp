#include "protocol/error_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/atomic_file.h"
#include "platform/base/diagnose.h"
#include "state/client_state.h"

namespace {

constexpr std::size_t kChunkSize = 1024;
constexpr std::size_t kMaskLength = sizeof kErrorFileMask - 1;

// Says why the answer was not saved and leaves error in errno for the caller.
bool Refuse(const char *what, int error) {
  Diagnose("the answer could not be saved in %s: %s", ErrorFileName, what);
  errno = error;
  return false;
}

// The length of the longest masked text that starts at data[at], 0 if none.
std::size_t MaskedAt(const char *data, std::size_t length, std::size_t at, std::span<const char *const> masked) {
  std::size_t longest = 0;
  for (const char *text : masked) {
    const std::size_t n = std::strlen(text);
    if (n > longest && n <= length - at && std::memcmp(data + at, text, n) == 0) longest = n;
  }
  return longest;
}

// Writes data in text mode through a small buffer, masked texts replaced.
bool WriteExpanded(AtomicFile &file, const char *data, std::size_t length, std::span<const char *const> masked) {
  // Room for the mask or for one expanded byte.
  static_assert(kMaskLength <= kChunkSize && kChunkSize >= 2);
  char chunk[kChunkSize];
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < length) {
    if (used + kMaskLength > sizeof chunk) {
      if (!file.Write(chunk, used)) return false;
      used = 0;
    }
    const std::size_t secret = MaskedAt(data, length, i, masked);
    if (secret > 0) {
      std::memcpy(chunk + used, kErrorFileMask, kMaskLength);
      used += kMaskLength;
      i += secret;
      continue;
    }
    if (data[i] == '\n') chunk[used++] = '\r';
    chunk[used++] = data[i++];
  }
  return file.Write(chunk, used);
}

}  // namespace

bool WriteErrorFile(const char *data, std::size_t length, std::span<const char *const> masked) {
  // What lies at the name is looked at first: a link or anything but an
  // ordinary file is left alone. A file is replaced by a new one, never
  // written into, so neither its links nor its mode carry over.
  struct stat there {};
  if (::fstatat(AT_FDCWD, ErrorFileName, &there, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(there.st_mode)) return Refuse("it is a symbolic link", ELOOP);
    if (!S_ISREG(there.st_mode)) {
      return Refuse("it is not an ordinary file", S_ISDIR(there.st_mode) ? EISDIR : EINVAL);
    }
  } else if (errno != ENOENT) {
    const int error = errno;
    return Refuse(std::strerror(error), error);
  }
  RemoveUnfinishedWrites(AT_FDCWD, ".", ErrorFileName, "a write of the error file");
  AtomicFile file;
  if (!file.Begin(AT_FDCWD, ErrorFileName) || !WriteExpanded(file, data, length, masked) || !file.Replace()) {
    const int error = errno;
    return Refuse(std::strerror(error), error);
  }
  return true;
}
