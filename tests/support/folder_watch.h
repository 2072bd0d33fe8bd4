// SPDX-License-Identifier: GPL-2.0-or-later
// What happens to the files of one folder, seen through inotify: a test
// counts how often a file was replaced, not only what it holds at the end.
// The kernel queues an event before the call that caused it returns, so the
// count is complete the moment the code under test is back; nothing waits.
// The kernel merges an event into an unread one just like it, so the renames
// away from the (differently named) files moved in are watched too: they keep
// two renames to one name apart.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <string>

class FolderWatch {
 public:
  explicit FolderWatch(const std::string &folder) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_MOVED_FROM | IN_MOVED_TO) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~FolderWatch() {
    if (fd_ >= 0) close(fd_);
  }
  FolderWatch(const FolderWatch &) = delete;
  FolderWatch &operator=(const FolderWatch &) = delete;

  bool ok() const { return fd_ >= 0; }

  /// The files renamed into the folder under name since the last call.
  int RenamesTo(const std::string &name) {
    int count = 0;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;  // EAGAIN: nothing more is queued
      for (ssize_t at = 0; at < n;) {
        const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
        if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 && name == event->name) ++count;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count;
  }

 private:
  int fd_ = -1;
};
