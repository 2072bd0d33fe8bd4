#include "platform/profile/profile_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/diagnose.h"
#include "platform/base/unique_fd.h"
#include "platform/base/write_all.h"

namespace {

// Marks our temporary files: "<name>" + kSaveMark + six characters of mkstemp.
constexpr std::string_view kSaveMark = ".kivro-save-";
constexpr std::size_t kUniqueLength = 6;
// How many symbolic links a path may pass through, as the kernel allows.
constexpr int kMaxLinks = 40;

std::string NameOf(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsSaveOf(const std::string &entry, const std::string &name) {
  const std::size_t prefix = name.size() + kSaveMark.size();
  if (entry.size() != prefix + kUniqueLength) return false;
  if (entry.compare(0, name.size(), name) != 0) return false;
  if (entry.compare(name.size(), kSaveMark.size(), kSaveMark) != 0) return false;
  for (std::size_t i = prefix; i < entry.size(); ++i) {
    const char c = entry[i];
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Creates the temporary file of a save beside target and locks it, so that a
// start that cleans up after killed saves leaves it alone. None held, with
// errno set, when it cannot.
UniqueFd CreateLockedTemporary(const std::string &target, std::string *temp) {
  // Another start may remove the file between its creation and the lock (it
  // finds it unlocked): then the name is gone and another one is made.
  for (int attempt = 0; attempt < 8; ++attempt) {
    *temp = FolderOf(target) + "/" + NameOf(target) + std::string(kSaveMark) + "XXXXXX";
    UniqueFd fd(mkostemp(temp->data(), O_CLOEXEC));
    if (!fd.valid()) return fd;
    struct stat held {
    }, named{};
    if (flock(fd.get(), LOCK_EX) != 0 || fstat(fd.get(), &held) != 0) {
      const int error = errno;
      unlink(temp->c_str());
      errno = error;
      return UniqueFd();
    }
    if (lstat(temp->c_str(), &named) == 0 && SameFile(held, named)) return fd;
  }
  errno = EAGAIN;
  return UniqueFd();
}

}  // namespace

std::string FolderOf(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool ResolveProfileTarget(const std::string &path, std::string *target) {
  std::string current = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    char resolved[PATH_MAX];
    if (realpath(current.c_str(), resolved) != nullptr) {
      *target = resolved;
      return true;
    }
    if (errno != ENOENT) return false;
    // Something on the way is missing: the file itself at a first save, or
    // the file a link leads to, which the first save creates there.
    struct stat st {};
    if (lstat(current.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      *target = current;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      errno = ENOENT;
      return false;
    }
    char link[PATH_MAX];
    const ssize_t n = readlink(current.c_str(), link, sizeof link - 1);
    if (n < 0) return false;
    link[n] = '\0';
    current = link[0] == '/' ? std::string(link) : FolderOf(current) + "/" + link;
  }
  errno = ELOOP;
  return false;
}

bool ReplaceFile(const std::string &target, std::string_view data, const char **step) {
  *step = "creating a temporary file";
  std::string temp;
  UniqueFd fd = CreateLockedTemporary(target, &temp);
  if (!fd.valid()) return false;
  bool ok = true;
  if (!WriteAll(fd.get(), data.data(), data.size())) {
    *step = "writing";
    ok = false;
  } else if (fchmod(fd.get(), 0600) != 0) {
    *step = "setting its mode";
    ok = false;
  } else if (fsync(fd.get()) != 0) {
    *step = "flushing";
    ok = false;
  } else if (rename(temp.c_str(), target.c_str()) != 0) {
    *step = "renaming";
    ok = false;
  }
  const int error = errno;
  if (!ok) unlink(temp.c_str());
  fd.Reset();  // only now: the lock guards the name until the rename
  if (!ok) {
    errno = error;
    return false;
  }
  // Make the rename itself durable.
  const int folder = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

void RemoveUnfinishedSaves(const std::string &target) {
  const std::string folder = FolderOf(target);
  const std::string name = NameOf(target);
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dir_fd = dirfd(dir);
  while (const dirent *entry = readdir(dir)) {
    const std::string entry_name = entry->d_name;
    if (!IsSaveOf(entry_name, name)) continue;
    const int fd = openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {
    }, named{};
    const bool ours = fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid();
    // Unlocked means no save is writing it; the name must still be that file.
    if (ours && flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(held, named) && unlinkat(dir_fd, entry->d_name, 0) == 0) {
      Diagnose("removed %s/%s, left by a save of the profile that did not finish", folder.c_str(), entry->d_name);
    }
    close(fd);
  }
  closedir(dir);
}

bool MoveAside(const std::string &path, std::string *aside) {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = path + ".corrupt-" + stamp;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    *aside = attempt == 0 ? base : base + "-" + std::to_string(attempt);
    // A hard link never replaces an existing name; unlinking the old name then
    // completes the move.
    if (link(path.c_str(), aside->c_str()) == 0) {
      if (unlink(path.c_str()) == 0) return true;
      unlink(aside->c_str());
      return false;
    }
    if (errno == EEXIST) continue;
    // Without hard links, a rename that refuses to replace does the same.
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside->c_str(), RENAME_NOREPLACE) == 0) {
      return true;
    }
    if (errno == EEXIST) continue;
    return false;
  }
  return false;
}
