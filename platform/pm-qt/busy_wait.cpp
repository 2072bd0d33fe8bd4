// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pm-qt/busy_wait.h"

#include <memory>
#include <utility>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

namespace kivro_qt {

BusyWaiter::BusyWaiter(CoreInput *input, std::function<void()> redraw_windows, std::function<void()> after_wait)
    : input_(input), redraw_windows_(std::move(redraw_windows)), after_wait_(std::move(after_wait)) {}

int BusyWaiter::Wait(pollfd *fds, nfds_t count, int timeout_ms) {
  if (fds == nullptr || count == 0) return ::poll(fds, count, timeout_ms);
  auto ready_now = [fds, count] { return ::poll(fds, count, 0); };
  if (depth_++ == 0) input_->SetBusy(true);
  // One transaction waits several times; the cursor stays busy from its
  // first wait until the loop runs again after its last.
  if (!cursor_shown_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cursor_shown_ = true;
  }
  // What the program changed before it began to wait (the state word, say)
  // is drawn now: a request that waits goes out only after it.
  if (changed_since_wait_) {
    changed_since_wait_ = false;
    redraw_windows_();
  }
  QCoreApplication::processEvents();
  int result = ready_now();
  if (result == 0) {
    QEventLoop loop;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].fd < 0) continue;
      for (const auto &[bits, type] :
           {std::pair{short(POLLIN), QSocketNotifier::Read}, std::pair{short(POLLOUT), QSocketNotifier::Write}}) {
        if ((fds[i].events & bits) == 0) continue;
        notifiers.push_back(std::make_unique<QSocketNotifier>(fds[i].fd, type));
        connect(notifiers.back().get(), &QSocketNotifier::activated, &loop, [&loop] { loop.exit(); });
      }
    }
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, [&loop] { loop.exit(); });
    if (timeout_ms >= 0) timer.start(timeout_ms);
    loop.exec();
    result = ready_now();
  }
  if (--depth_ == 0) {
    QTimer::singleShot(0, this, [this] {
      if (depth_ != 0 || !cursor_shown_) return;
      QApplication::restoreOverrideCursor();
      cursor_shown_ = false;
    });
    input_->SetBusy(false);
    input_after_wait_ = true;
    after_wait_();
  }
  return result;
}

void BusyWaiter::DropLateInput() {
  // Input made during a wait but not yet taken from the display when it
  // ended (a key pressed while the answer was read, say) is dropped as it
  // would have been during the wait: it is never acted on afterwards.
  if (!input_after_wait_) return;
  input_after_wait_ = false;
  ++depth_;
  input_->SetBusy(true);
  QCoreApplication::processEvents();
  input_->SetBusy(false);
  --depth_;
}

void BusyWaiter::RestoreCursor() {
  if (cursor_shown_) QApplication::restoreOverrideCursor();
  cursor_shown_ = false;
}

}  // namespace kivro_qt
