#include "protocol/error_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/diagnose.h"
#include "platform/base/unique_fd.h"
#include "platform/base/write_all.h"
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
bool WriteExpanded(int fd, const char *data, std::size_t length, std::span<const char *const> masked) {
  // Room for the mask or for one expanded byte.
  static_assert(kMaskLength <= kChunkSize && kChunkSize >= 2);
  char chunk[kChunkSize];
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < length) {
    if (used + kMaskLength > sizeof chunk) {
      if (!WriteAll(fd, chunk, used)) return false;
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
  return WriteAll(fd, chunk, used);
}

}  // namespace

bool WriteErrorFile(const char *data, std::size_t length, std::span<const char *const> masked) {
  UniqueFd fd(::open(ErrorFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  if (!fd.valid()) {
    const int error = errno;
    return Refuse(error == ELOOP ? "it is a symbolic link" : std::strerror(error), error);
  }
  struct stat file_status;
  if (::fstat(fd.get(), &file_status) != 0) {
    const int error = errno;
    return Refuse(std::strerror(error), error);
  }
  if (!S_ISREG(file_status.st_mode)) {
    return Refuse("it is not an ordinary file", S_ISDIR(file_status.st_mode) ? EISDIR : EINVAL);
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return Refuse("another program is writing it", EWOULDBLOCK);
  if (::ftruncate(fd.get(), 0) != 0) {
    const int error = errno;
    return Refuse(std::strerror(error), error);
  }
  const bool written = WriteExpanded(fd.get(), data, length, masked);
  const int write_error = errno;
  // A close can report a write the file system failed to keep (NFS, quota).
  const bool closed = ::close(fd.Release()) == 0;
  if (!written) return Refuse(std::strerror(write_error), write_error);
  if (!closed) {
    const int error = errno;
    return Refuse(std::strerror(error), error);
  }
  return true;
}
