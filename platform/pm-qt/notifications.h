// SPDX-License-Identifier: GPL-2.0-or-later
// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus).
//
// Show sends one notification, with a default action that opens the window
// it belongs to; the service answers with an id, and when the user clicks it
// the service signals ActionInvoked with that id, which calls open.
// Without a session bus or a service, Show shows nothing and says so.
// Thread rules: UI thread only.
#pragma once

#include <functional>
#include <map>

#include <QObject>
#include <QString>

#include "platform/pm/pm_types.h"

namespace kivro_qt {

class Notifications : public QObject {
  Q_OBJECT

 public:
  /// open(frame) runs when the user activates a notification of frame.
  explicit Notifications(std::function<void(HWND)> open);

  /// Shows a notification of the program named program (the service shows
  /// that name and, through the desktop-entry hint, the program's icon).
  /// False when no notification service runs.
  bool Show(HWND frame, const QString &program, const QString &title, const QString &text, const QString &open_label);

 private slots:
  void ActionInvoked(uint id, const QString &action);
  void NotificationClosed(uint id, uint reason);

 private:
  bool ServiceRuns();

  std::function<void(HWND)> open_;
  bool listening_ = false;
  std::map<uint, HWND> shown_;  // notification id: its frame
};

}  // namespace kivro_qt
