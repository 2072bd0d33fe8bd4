// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/diagnose.h"
#include "platform/base/write_all.h"

namespace {

// Marks our temporary files: "<name>" + kSaveMark + kUniqueLength letters.
constexpr std::string_view kSaveMark = ".kivro-save-";
constexpr std::size_t kUniqueLength = 6;
// The form the password store's writes had before: ".<name>.<hex>.tmp".
constexpr std::size_t kOldHexLength = 16;
constexpr std::string_view kOldSuffix = ".tmp";

bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

template <typename Pred>
bool All(std::string_view text, Pred pred) {
  for (const char c : text)
    if (!pred(c)) return false;
  return true;
}

std::string UniqueLetters() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char noise[kUniqueLength] = {};
  if (getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) {
    // Without the kernel's randomness the names need only differ: O_EXCL
    // refuses a name that is taken and another is tried.
    static unsigned counter = 0;
    const unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + ++counter;
    for (std::size_t i = 0; i < sizeof noise; ++i) noise[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string letters;
  for (const unsigned char n : noise) letters += kLetters[n % (sizeof kLetters - 1)];
  return letters;
}

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Flushes the folder, so that a rename or link in it is on disk.
void FlushFolder(int folder) {
  const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Begin(int folder, const char *name) {
  Discard();
  folder_ = folder;
  name_ = name;
  step_ = "creating a temporary file";
  // A start that cleans up after killed writes may remove the file between
  // its creation and the lock (it finds it unlocked): then the name is gone
  // and another one is made.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string temporary = name_ + std::string(kSaveMark) + UniqueLetters();
    UniqueFd fd(openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return false;
    }
    struct stat held {
    }, named{};
    if (flock(fd.get(), LOCK_EX) != 0 || fstat(fd.get(), &held) != 0) {
      const int error = errno;
      unlinkat(folder, temporary.c_str(), 0);
      errno = error;
      return false;
    }
    if (fstatat(folder, temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named)) {
      fd_ = std::move(fd);
      temporary_ = std::move(temporary);
      return true;
    }
  }
  errno = EAGAIN;
  return false;
}

bool AtomicFile::Write(const void *data, std::size_t length) {
  step_ = "writing";
  if (!fd_.valid()) {
    errno = EBADF;
    return false;
  }
  if (WriteAll(fd_.get(), data, length)) return true;
  Discard();
  return false;
}

bool AtomicFile::Replace() { return Finish(true); }

bool AtomicFile::Create() { return Finish(false); }

bool AtomicFile::Finish(bool replace) {
  if (!fd_.valid()) {
    errno = EBADF;
    return false;
  }
  if (!PutInPlace(replace)) {
    Discard();
    return false;
  }
  // Only now: the lock guards the temporary name until it is gone.
  temporary_.clear();
  fd_.Reset();
  FlushFolder(folder_);
  return true;
}

bool AtomicFile::PutInPlace(bool replace) {
  // The mode is set whatever the process's umask made of 0600.
  step_ = "setting its mode";
  if (fchmod(fd_.get(), 0600) != 0) return false;
  step_ = "flushing";
  if (fsync(fd_.get()) != 0) return false;
  if (replace) {
    step_ = "renaming";
    return renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) == 0;
  }
  // A hard link never replaces a name that is taken; where the file system
  // has no hard links, a rename that refuses to replace does the same.
  step_ = "linking";
  if (linkat(folder_, temporary_.c_str(), folder_, name_.c_str(), 0) == 0) {
    unlinkat(folder_, temporary_.c_str(), 0);
    return true;
  }
  if (errno == EEXIST) return false;
  return renameat2(folder_, temporary_.c_str(), folder_, name_.c_str(), RENAME_NOREPLACE) == 0;
}

void AtomicFile::Discard() {
  if (!temporary_.empty()) {
    const int error = errno;
    unlinkat(folder_, temporary_.c_str(), 0);
    temporary_.clear();
    errno = error;
  }
  fd_.Reset();
}

bool ReplaceFileAt(int folder, const char *name, const void *data, std::size_t length, const char **step) {
  AtomicFile file;
  const bool done = file.Begin(folder, name) && file.Write(data, length) && file.Replace();
  *step = file.step();
  return done;
}

bool CreateFileAt(int folder, const char *name, const void *data, std::size_t length, const char **step) {
  AtomicFile file;
  const bool done = file.Begin(folder, name) && file.Write(data, length) && file.Create();
  *step = file.step();
  return done;
}

bool IsUnfinishedWriteOf(std::string_view entry, std::string_view name) {
  if (entry.size() == name.size() + kSaveMark.size() + kUniqueLength && entry.substr(0, name.size()) == name &&
      entry.substr(name.size(), kSaveMark.size()) == kSaveMark) {
    return All(entry.substr(name.size() + kSaveMark.size()), IsAlnum);
  }
  if (entry.size() == 1 + name.size() + 1 + kOldHexLength + kOldSuffix.size() && entry[0] == '.' &&
      entry.substr(1, name.size()) == name && entry[1 + name.size()] == '.' && entry.ends_with(kOldSuffix)) {
    return All(entry.substr(2 + name.size(), kOldHexLength), IsHex);
  }
  return false;
}

void RemoveUnfinishedWrites(int folder, const std::string &folder_path, const char *name, const char *whose) {
  const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR *dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return;
  }
  while (const dirent *entry = readdir(dir)) {
    if (!IsUnfinishedWriteOf(entry->d_name, name)) continue;
    const int fd = openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {
    }, named{};
    const bool ours = fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid();
    // Unlocked means no write is running; the name must still be that file.
    if (ours && flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(held, named) && unlinkat(folder, entry->d_name, 0) == 0) {
      Diagnose("removed %s/%s, left by %s that did not finish", folder_path.c_str(), entry->d_name, whose);
    }
    close(fd);
  }
  closedir(dir);
}
