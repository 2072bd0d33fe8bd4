#include "ui/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/profile/profile.h"

namespace {

/// Creates the folders above path, as private folders, where they are missing.
void MakeParentFolders(const char *path) {
  char folder[4096];
  if (std::snprintf(folder, sizeof folder, "%s", path) >= static_cast<int>(sizeof folder)) return;
  for (char *p = folder + 1; *p != '\0'; ++p) {
    if (*p != '/') continue;
    *p = '\0';
    mkdir(folder, 0700);
    *p = '/';
  }
}

}  // namespace

bool TakeInstanceLock() {
  char lock_path[4096];
  if (std::snprintf(lock_path, sizeof lock_path, "%s.lock", ProfilePath()) >= static_cast<int>(sizeof lock_path))
    return true;
  MakeParentFolders(lock_path);
  // Kept open (and so locked) until the process ends.
  const int fd = open(lock_path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "kivro: cannot open the instance lock %s (%s); going on without it\n", lock_path,
                 std::strerror(errno));
    return true;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK) {
    std::fprintf(stderr, "kivro: another kivro is already running with the profile %s\n", ProfilePath());
    close(fd);
    return false;
  }
  std::fprintf(stderr, "kivro: cannot lock %s (%s); going on without it\n", lock_path, std::strerror(errno));
  return true;
}
