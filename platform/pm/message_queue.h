// SPDX-License-Identifier: GPL-2.0-or-later
// The UI thread's message queue: a thread-safe FIFO that wakes the loop.
//
// Posting takes the lock, appends and makes the wake descriptor (an eventfd)
// readable; taking moves every queued message out under the lock, and the
// loop dispatches them with the lock released. The queue also keeps the set
// of live window handles, so a post from any thread can refuse a window that
// does not exist; a message whose window is destroyed before it is taken is
// dropped by the loop.
// Thread rules: every member is safe from any thread.
#pragma once

#include <deque>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "platform/base/unique_fd.h"
#include "platform/pm/pm_types.h"

namespace pm {

enum class PostResult { kPosted, kNoQueue, kNoWindow };

class MessageQueue {
 public:
  /// Opens the queue for the calling thread; false if one is open already.
  bool Open();
  void Close();
  bool IsOpen();
  bool IsOwner();  // the calling thread owns the open queue

  /// hwnd 0: the caller's own queue (fails for a thread that has none).
  PostResult Post(const QMSG &msg);

  /// Moves every queued message to the back of out.
  void TakeAll(std::deque<QMSG> *out);

  void AddWindow(HWND hwnd);
  void RemoveWindow(HWND hwnd);

  /// The eventfd, valid while the window system runs (-1 otherwise).
  int wake_fd();
  void CreateWakeFd();
  void CloseWakeFd();

 private:
  std::mutex mutex_;
  std::deque<QMSG> messages_;
  std::unordered_set<HWND> live_;
  bool open_ = false;
  std::thread::id owner_;
  UniqueFd wake_fd_;
};

MessageQueue &TheQueue();

}  // namespace pm
