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
#include "platform/base/private_folders.h"
#include "platform/base/unique_fd.h"
#include "platform/base/write_all.h"

namespace {

// Marks our temporary files: "<name>" + kSaveMark + six characters of mkstemp.
constexpr std::string_view kSaveMark = ".kivro-save-";
constexpr std::size_t kUniqueLength = 6;
// How many symbolic links a path may pass through, as the kernel allows.
constexpr int kMaxLinks = 40;

// The folder that holds the file at path: "." for a bare name, "/" for a
// file in the root.
std::string FolderOf(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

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

// The file that a write of the profile at path replaces: what path names
// when it is a file or missing, else where its symbolic links lead (the file
// there may be missing yet: the first save creates it). False with errno set
// when the links cannot be followed (a loop, a folder that cannot be read).
// REQUIRES: path not empty.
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

// Replaces target with data: a temporary file beside it (mode 0600),
// flushed, renamed over it, the folder flushed. False with errno set and
// *step naming what failed; no temporary file is left behind then.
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

// Removes the temporary files of saves of target that a killed run left in
// its folder, each said on standard error. A file that a running save holds
// locked, or that is not a regular file of this user, is left alone.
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

// Reads fd to its end into out. False with errno set when a read fails.
bool ReadWhole(int fd, std::string *out) {
  char chunk[8192];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out->append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace

ProfileRead ReadProfileFile(const std::string &path, std::string *target, std::string *data) {
  if (!ResolveProfileTarget(path, target)) return ProfileRead::kNotExamined;
  RemoveUnfinishedSaves(*target);
  // Examined before it is opened: opening a FIFO would wait for a writer.
  struct stat st {};
  if (stat(target->c_str(), &st) != 0) return errno == ENOENT ? ProfileRead::kMissing : ProfileRead::kNotExamined;
  if (!S_ISREG(st.st_mode)) return ProfileRead::kNotRegular;
  const UniqueFd fd(open(target->c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return ProfileRead::kUnreadable;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return ProfileRead::kNotRegular;
  return ReadWhole(fd.get(), data) ? ProfileRead::kRead : ProfileRead::kUnreadable;
}

ProfileWrite WriteProfileFile(const std::string &path, std::string_view data, const char **step) {
  *step = "creating its folder";
  if (!MakePrivateFolders(FolderOf(path))) return ProfileWrite::kFailed;
  *step = "following its link";
  std::string target;
  if (!ResolveProfileTarget(path, &target)) return ProfileWrite::kFailed;
  struct stat st {};
  if (lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return ProfileWrite::kNotRegular;
  return ReplaceFile(target, data, step) ? ProfileWrite::kWritten : ProfileWrite::kFailed;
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
