#include "protocol/error_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/write_all.h"
#include "state/client_state.h"

namespace {

constexpr std::size_t kChunkSize = 1024;

void Complain(const char *what) {
  std::fprintf(stderr, "kivro: the answer could not be saved in %s: %s\n", ErrorFileName, what);
}

}  // namespace

void WriteErrorFile(const char *data, std::size_t length) {
  const int fd = ::open(ErrorFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    Complain(errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
    return;
  }
  struct stat file_status;
  if (::fstat(fd, &file_status) != 0 || !S_ISREG(file_status.st_mode)) {
    Complain("it is not an ordinary file");
    ::close(fd);
    return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    Complain("another program is writing it");
    ::close(fd);
    return;
  }
  if (::ftruncate(fd, 0) != 0) {
    Complain(std::strerror(errno));
    ::close(fd);
    return;
  }
  // Expand LF to CR LF through a small buffer: two output bytes per input byte at most.
  char chunk[kChunkSize];
  std::size_t used = 0;
  bool ok = true;
  for (std::size_t i = 0; i < length && ok; ++i) {
    if (used + 2 > sizeof chunk) {
      ok = WriteAll(fd, chunk, used);
      used = 0;
    }
    if (data[i] == '\n') chunk[used++] = '\r';
    chunk[used++] = data[i];
  }
  if (ok) ok = WriteAll(fd, chunk, used);
  if (!ok) Complain(std::strerror(errno));
  ::close(fd);
}
