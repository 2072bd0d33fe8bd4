// SPDX-License-Identifier: GPL-2.0-or-later
// The window system's waits run Qt's event loop: WaitForEvents until the
// message queue's wake descriptor is readable or input was delivered,
// BusyWait while the core waits on the network (see busy_wait.h).
#include <poll.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QWidget>

#include "platform/pm-qt/qt_display.h"

namespace kivro_qt {

void QtDisplay::Wake() {
  woken_ = true;
  if (wake_notifier_) wake_notifier_->setEnabled(false);
  if (wait_loop_ != nullptr) wait_loop_->exit();
}

void QtDisplay::WaitForEvents() {
  if (core_ == nullptr) return;
  woken_ = false;
  if (core_->wake_fd >= 0) {
    pollfd fd{core_->wake_fd, POLLIN, 0};
    if (poll(&fd, 1, 0) > 0) return;
  }
  // Input made during the last busy wait that Qt had not yet taken is never
  // acted on afterwards.
  busy_wait_.DropLateInput();
  // Finish what the changes since the last wait asked for before sleeping.
  QCoreApplication::sendPostedEvents();
  if (woken_) return;
  if (wake_notifier_) wake_notifier_->setEnabled(true);
  QEventLoop loop;
  QEventLoop *outer = wait_loop_;
  wait_loop_ = &loop;
  if (!woken_) loop.exec();
  wait_loop_ = outer;
  if (wake_notifier_) wake_notifier_->setEnabled(false);
}

int QtDisplay::BusyWait(pollfd *fds, nfds_t count, int timeout_ms) {
  if (core_ == nullptr) return ::poll(fds, count, timeout_ms);
  return busy_wait_.Wait(fds, count, timeout_ms);
}

void QtDisplay::RedrawShownWindows() {
  for (auto &[hwnd, m] : mirrors_) {
    QWidget *w = m.widget;
    if (w != nullptr && w->isWindow() && w->isVisible()) w->repaint();
  }
}

}  // namespace kivro_qt
