// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/profile/profile_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/atomic_file.h"
#include "platform/base/private_folders.h"
#include "platform/base/unique_fd.h"

namespace {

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

// Opens the folder that holds target. None held, with errno set, when it
// cannot be opened.
UniqueFd OpenFolderOf(const std::string &target) {
  return UniqueFd(open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Removes the temporary files of saves of target that a killed run left in
// its folder, each said on standard error.
void RemoveUnfinishedSaves(const std::string &target) {
  const UniqueFd folder = OpenFolderOf(target);
  if (folder.valid())
    RemoveUnfinishedWrites(folder.get(), FolderOf(target), NameOf(target).c_str(), "a save of the profile");
}

// Reads fd to its end into out, at most kMaxProfileBytes, expecting size
// bytes: kTooLarge for a file that holds more (it may grow while it is
// read), kUnreadable with errno set when a read fails.
ProfileRead ReadWhole(int fd, std::size_t size, std::string *out) {
  // The bytes may hold a password: a buffer is wiped before it is let go.
  const auto give_up = [out](ProfileRead why) {
    explicit_bzero(out->data(), out->size());
    out->clear();
    return why;
  };
  // One byte beyond what is expected tells a file that grew.
  out->assign(std::min(size, kMaxProfileBytes) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == out->size()) {
      if (got > kMaxProfileBytes) return give_up(ProfileRead::kTooLarge);
      std::string larger(std::min(2 * got, kMaxProfileBytes + 1), '\0');
      std::memcpy(larger.data(), out->data(), got);
      explicit_bzero(out->data(), out->size());
      out->swap(larger);
    }
    const ssize_t n = read(fd, out->data() + got, out->size() - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return give_up(ProfileRead::kUnreadable);
    }
    got += static_cast<std::size_t>(n);
  }
  out->resize(got);
  return ProfileRead::kRead;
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
  if (st.st_size > static_cast<off_t>(kMaxProfileBytes)) return ProfileRead::kTooLarge;
  return ReadWhole(fd.get(), static_cast<std::size_t>(st.st_size), data);
}

ProfileWrite WriteProfileFile(const std::string &path, std::string_view data, const char **step) {
  *step = "creating its folder";
  if (!MakePrivateFolders(FolderOf(path))) return ProfileWrite::kFailed;
  *step = "following its link";
  std::string target;
  if (!ResolveProfileTarget(path, &target)) return ProfileWrite::kFailed;
  struct stat st {};
  if (lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return ProfileWrite::kNotRegular;
  *step = "opening its folder";
  const UniqueFd folder = OpenFolderOf(target);
  if (!folder.valid()) return ProfileWrite::kFailed;
  return ReplaceFileAt(folder.get(), NameOf(target).c_str(), data.data(), data.size(), step) ? ProfileWrite::kWritten
                                                                                             : ProfileWrite::kFailed;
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
