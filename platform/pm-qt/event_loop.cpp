// The window system's waits run Qt's event loop: WaitForEvents until the
// message queue's wake descriptor is readable or input was delivered,
// BusyWait while the core waits on the network, the windows drawing and
// taking only the input that is safe during the wait (see core_input.h).
#include <poll.h>

#include <memory>
#include <utility>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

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
  // Input made during a wait but not yet taken from the display when it
  // ended (a key pressed while the answer was read, say) is dropped as it
  // would have been during the wait: it is never acted on afterwards.
  if (input_after_busy_) {
    input_after_busy_ = false;
    ++busy_depth_;
    input_.SetBusy(true);
    QCoreApplication::processEvents();
    input_.SetBusy(false);
    --busy_depth_;
  }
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
  if (core_ == nullptr || fds == nullptr || count == 0) return ::poll(fds, count, timeout_ms);
  auto ready_now = [fds, count] { return ::poll(fds, count, 0); };
  if (busy_depth_++ == 0) input_.SetBusy(true);
  // One transaction waits several times; the cursor stays busy from its
  // first wait until the loop runs again after its last.
  if (!busy_cursor_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    busy_cursor_ = true;
  }
  // What the program changed before it began to wait (the state word, say)
  // is drawn now: a request that waits goes out only after it.
  if (changed_since_busy_) {
    changed_since_busy_ = false;
    for (auto &[hwnd, m] : mirrors_) {
      QWidget *w = m.widget;
      if (w != nullptr && w->isWindow() && w->isVisible()) w->repaint();
    }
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
  if (--busy_depth_ == 0) {
    QTimer::singleShot(0, this, [this] {
      if (busy_depth_ != 0 || !busy_cursor_) return;
      QApplication::restoreOverrideCursor();
      busy_cursor_ = false;
    });
    input_.SetBusy(false);
    input_after_busy_ = true;
    // A click meanwhile may have moved Qt's focus; the window system's stands.
    ScheduleFocusSync();
  }
  return result;
}

}  // namespace kivro_qt
