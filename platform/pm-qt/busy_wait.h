// SPDX-License-Identifier: GPL-2.0-or-later
// The wait while the core waits on the network: Qt's loop runs, so the
// windows paint and the tray answers, while only the input that is safe
// during the wait reaches the core (see core_input.h). The wait cursor shows
// from a transaction's first wait until the loop runs again after its last.
//
// Thread rules: UI thread only.
// REQUIRES: a QApplication exists while a wait runs.
#pragma once

#include <poll.h>

#include <functional>

#include <QObject>

#include "platform/pm-qt/core_input.h"

namespace kivro_qt {

/// Runs the busy waits of one display and keeps their cursor and input state.
class BusyWaiter : public QObject {
 public:
  /// redraw_windows draws the shown top-level windows; after_wait runs when
  /// the outermost wait ends.
  BusyWaiter(CoreInput *input, std::function<void()> redraw_windows, std::function<void()> after_wait);

  /// Waits like poll, Qt's loop running meanwhile; nested waits count as one.
  int Wait(pollfd *fds, nfds_t count, int timeout_ms);
  /// Whether a wait runs now.
  bool active() const { return depth_ > 0; }
  /// Notes that the core changed a window: the next wait draws it first.
  void NoteChange() { changed_since_wait_ = true; }
  /// Drops the input made during the last wait that Qt had not yet taken.
  void DropLateInput();
  /// Takes the wait cursor away at once.
  void RestoreCursor();

 private:
  CoreInput *input_;
  std::function<void()> redraw_windows_;
  std::function<void()> after_wait_;
  int depth_ = 0;                   // nested waits
  bool cursor_shown_ = false;       // the wait cursor is shown
  bool input_after_wait_ = false;   // input made during the wait may still be queued
  bool changed_since_wait_ = true;  // the core changed a window since the last wait
};

}  // namespace kivro_qt
