// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/instance_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/diagnose.h"
#include "platform/base/private_folders.h"
#include "platform/base/unique_fd.h"
#include "platform/profile/profile.h"

namespace {

// Callers build the reason text first and pass it in whole, so each refusal that goes through here
// is reported before kUntrusted is returned.
InstanceLock Untrusted(const char *lock_path, const char *why) {
  Diagnose("the instance lock %s %s; not starting without it", lock_path, why);
  return InstanceLock::kUntrusted;
}

}  // namespace

InstanceLock TakeInstanceLock() {
  // Found without reading the profile: a start that is refused never touches
  // the running instance's file.
  const std::string profile = ProfileLocation();
  if (profile.empty()) {
    Diagnose("no profile location, so no instance lock; not starting without it");
    return InstanceLock::kUntrusted;
  }
  char lock_path[PATH_MAX];
  // snprintf returns the length it needed without the closing zero, so a result equal to the
  // buffer size already means the path was cut. With a PATH_MAX of 4096, a 4090-byte profile path
  // gives 4095 and fits; 4091 gives 4096 and is refused.
  if (std::snprintf(lock_path, sizeof lock_path, "%s.lock", profile.c_str()) >= static_cast<int>(sizeof lock_path)) {
    Diagnose(
        "the instance lock's path (the profile's with .lock) is too long; "
        "not starting without it");
    return InstanceLock::kUntrusted;
  }
  const char *slash = std::strrchr(lock_path, '/');
  std::string failed;
  // A path with no slash, or whose only slash is the first character, has no folder to make. For
  // "/home/u/p.lock" the folder is "/home/u".
  if (slash != nullptr && slash != lock_path &&
      !MakePrivateFolders(std::string(lock_path, static_cast<std::size_t>(slash - lock_path)), &failed)) {
    char why[PATH_MAX + 160];
    std::snprintf(why, sizeof why, "cannot be made: the folder %s cannot be created (%s)", failed.c_str(),
                  std::strerror(errno));
    return Untrusted(lock_path, why);
  }
  // Kept open (and so locked) until the process ends. O_NOFOLLOW refuses a
  // link planted at the path; O_NONBLOCK keeps a planted FIFO from holding
  // the start.
  UniqueFd fd(open(lock_path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    // Copied at once, because the calls that build the message may change errno.
    const int error = errno;
    char why[160];
    if (error == ELOOP)
      std::snprintf(why, sizeof why, "is a symbolic link");
    else
      std::snprintf(why, sizeof why, "cannot be opened (%s)", std::strerror(error));
    return Untrusted(lock_path, why);
  }
  struct stat st {};
  // The type is asked of the open descriptor, not of the path, so the file checked is the very one
  // locked below.
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Untrusted(lock_path, "is not a regular file");
  if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
    // Closing the descriptor would drop the flock, so it is taken away from fd's destructor. The
    // file itself is never removed; a leftover one does no harm, since the lock counts and not the
    // file's existence.
    fd.Release();  // held until the process ends
    return InstanceLock::kTaken;
  }
  const int error = errno;
  // LOCK_NB makes flock fail at once with this error when another open of the file holds the lock;
  // other errors tell nothing about a second instance.
  if (error == EWOULDBLOCK) {
    Diagnose("another kivro is already running with the profile %s", profile.c_str());
    return InstanceLock::kHeld;
  }
  char why[160];
  std::snprintf(why, sizeof why, "cannot be locked (%s)", std::strerror(error));
  return Untrusted(lock_path, why);
}
