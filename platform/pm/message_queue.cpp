// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pm/message_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace pm {

// Carries messages from posting threads to the one thread that opened the queue, through a single
// shared instance. Post appends and signals the wake descriptor; TakeAll empties the queue and
// resets that signal. One mutex guards messages, window set and descriptor together.
MessageQueue &TheQueue() {
  static MessageQueue queue;
  return queue;
}

bool MessageQueue::Open() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (open_) return false;
  open_ = true;
  owner_ = std::this_thread::get_id();
  messages_.clear();
  return true;
}

// Messages not yet taken are discarded; the live window set and the wake descriptor stay as they
// are.
void MessageQueue::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  open_ = false;
  owner_ = std::thread::id();
  messages_.clear();
}

bool MessageQueue::IsOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

bool MessageQueue::IsOwner() {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_ && owner_ == std::this_thread::get_id();
}

PostResult MessageQueue::Post(const QMSG &msg) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return PostResult::kNoQueue;
  // With no window to look up, ownership decides: another thread gets kNoQueue even while the
  // queue is open.
  if (msg.hwnd == 0) {
    if (owner_ != std::this_thread::get_id()) return PostResult::kNoQueue;
  } else if (live_.count(msg.hwnd) == 0) {
    return PostResult::kNoWindow;
  }
  messages_.push_back(msg);
  if (wake_fd_.valid()) {
    std::uint64_t one = 1;
    // The counter only has to be non-zero; a full counter is readable anyway.
    [[maybe_unused]] ssize_t n = write(wake_fd_.get(), &one, sizeof one);
  }
  return PostResult::kPosted;
}

void MessageQueue::TakeAll(std::deque<QMSG> *out) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (QMSG &m : messages_) out->push_back(m);
  messages_.clear();
  // One read zeroes the counter, so three posts need one wake-up. Holding the lock since the
  // emptying keeps a concurrent post's signal from being erased; with nothing posted the
  // non-blocking read returns at once.
  if (wake_fd_.valid()) {
    std::uint64_t count;
    [[maybe_unused]] ssize_t n = read(wake_fd_.get(), &count, sizeof count);
  }
}

void MessageQueue::AddWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(mutex_);
  live_.insert(hwnd);
}

void MessageQueue::RemoveWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(mutex_);
  live_.erase(hwnd);
}

int MessageQueue::wake_fd() {
  std::lock_guard<std::mutex> lock(mutex_);
  return wake_fd_.get();
}

void MessageQueue::CreateWakeFd() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!wake_fd_.valid()) wake_fd_.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

void MessageQueue::CloseWakeFd() {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_fd_.Reset();
}

}  // namespace pm
