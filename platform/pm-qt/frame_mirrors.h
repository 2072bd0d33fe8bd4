// SPDX-License-Identifier: GPL-2.0-or-later
// What the display keeps for each frame beyond its widget: the frame's
// flags, what it last applied of the frame's state, the frame's tray icon and
// the pointer its icon comes from. FrameMirrors holds one FrameMirror per
// mirrored frame, looked up by the frame's window.
//
// Thread rules: UI thread only.
// REQUIRES: a QApplication exists while a FrameMirror holds a widget.
#pragma once

#include <unordered_map>

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/pm/pm_types.h"
#include "platform/pm/resource_types.h"

class QSystemTrayIcon;

namespace kivro_qt {

class FrameIcons;
class StatusNotifierItem;

/// One frame's state on the display.
class FrameMirror {
 public:
  FrameMirror(QWidget *widget, ULONG frame_flags, const PointerResource *pointer);

  /// The frame's widget; null once it is gone.
  QWidget *widget() const { return widget_.data(); }
  /// The frame's FCF_ flags.
  ULONG flags() const { return flags_; }
  /// The pointer the frame's icon comes from; null for none.
  const PointerResource *pointer() const { return pointer_; }

  /// Gives the frame its tray icon and, for a bus tray that comes after it,
  /// the item that stands for that icon there (may be null).
  void SetTray(QSystemTrayIcon *tray, StatusNotifierItem *late_item);
  /// Whether the frame has a tray icon.
  bool has_tray() const { return !tray_.isNull(); }
  /// Sets the tray icon's tool tip.
  void SetTrayToolTip(const QString &text);
  /// Whether the tray can bring the frame back once it is hidden: its icon
  /// shows in a system tray or its item is registered on the bus.
  bool TrayReopens() const;

  /// Follows the frame's pointer: a new one starts decoding and its icon is
  /// due. Returns true when the icon is due (SetIcon); false when the frame
  /// has this icon already, in which case only the tray icon is shown.
  bool FollowPointer(const PointerResource *pointer, FrameIcons *icons);
  /// Sets the pointer's icon on the frame, its tray icon and its item, and
  /// shows the tray icon, unless that was done for this pointer already.
  void SetIcon(FrameIcons *icons);

  /// Whether the frame was opened (its open count moved) since the state
  /// was last applied.
  bool Opened(ULONG open_count) const { return open_count != applied_open_count_; }
  /// Notes the state just applied; opened is what Opened said before it.
  /// Returns whether the frame became active: it is now, and it was not
  /// last shown active or it was opened since.
  bool NoteApplied(bool visible, bool active, ULONG open_count, bool opened);

 private:
  /// Shows the tray icon once there is an icon to show.
  void ShowTray(const QIcon &icon);

  QPointer<QWidget> widget_;
  ULONG flags_ = 0;
  bool applied_visible_ = false;  // last shown and active
  ULONG applied_open_count_ = 0;
  QPointer<QSystemTrayIcon> tray_;
  QPointer<StatusNotifierItem> late_item_;  // the tray icon for a bus tray that came after it
  const PointerResource *pointer_ = nullptr;
  bool icon_set_ = false;  // the widget and the tray show the pointer's icon
};

/// The mirrored frames by window.
class FrameMirrors {
 public:
  /// Adds the frame's mirror, in place of one it had.
  FrameMirror *Add(HWND hwnd, const FrameMirror &frame);
  /// The frame's mirror; null when it has none or its widget is gone.
  FrameMirror *Find(HWND hwnd);
  /// Lets the frame's mirror go (not its widget).
  void Remove(HWND hwnd) { frames_.erase(hwnd); }
  /// Lets every mirror go.
  void Clear() { frames_.clear(); }

 private:
  std::unordered_map<HWND, FrameMirror> frames_;
};

}  // namespace kivro_qt
