// SPDX-License-Identifier: GPL-2.0-or-later
// The frames' state on the display: their tray icons, their icons and what
// was last applied of their state (see frame_mirrors.h).
#include "platform/pm-qt/frame_mirrors.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

#include "platform/pm-qt/frame_icons.h"
#include "platform/pm-qt/status_notifier_item.h"

namespace kivro_qt {

FrameMirror::FrameMirror(QWidget *widget, ULONG frame_flags, const PointerResource *pointer)
    : widget_(widget), flags_(frame_flags), pointer_(pointer) {}

void FrameMirror::SetTray(QSystemTrayIcon *tray, StatusNotifierItem *late_item) {
  tray_ = tray;
  late_item_ = late_item;
}

void FrameMirror::SetTrayToolTip(const QString &text) {
  if (tray_) tray_->setToolTip(text);
}

bool FrameMirror::TrayReopens() const {
  const QSystemTrayIcon *tray = tray_.data();
  const StatusNotifierItem *late_item = late_item_.data();
  return (tray != nullptr && tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable()) ||
         (late_item != nullptr && late_item->registered());
}

bool FrameMirror::FollowPointer(const PointerResource *pointer, FrameIcons *icons) {
  if (pointer != pointer_) {
    pointer_ = pointer;
    icon_set_ = false;
    icons->Prepare(pointer);
    return true;
  }
  if (!icon_set_) return true;
  // The same icon again: the window has it, and sending all its renderings
  // to the display anew would change nothing.
  ShowTray(icons->Icon(pointer));
  return false;
}

void FrameMirror::SetIcon(FrameIcons *icons) {
  if (icon_set_) return;
  icon_set_ = true;
  // Every rendering the pointer has, so that the title bar, the task bar and
  // the tray each take the size they draw.
  const QIcon icon = icons->Icon(pointer_);
  widget_->setWindowIcon(icon);
  if (tray_) tray_->setIcon(icon);
  if (late_item_) {
    late_item_->SetIcon(icon);
    late_item_->SetTitle(widget_->windowTitle());
  }
  ShowTray(icon);
}

void FrameMirror::ShowTray(const QIcon &icon) {
  // Shown also where no tray is there yet on X: Qt then docks the icon in
  // an XEmbed tray that starts later.
  if (tray_ && !icon.isNull() &&
      (QSystemTrayIcon::isSystemTrayAvailable() || QGuiApplication::platformName() == "xcb")) {
    tray_->show();
  }
}

bool FrameMirror::NoteApplied(bool visible, bool active, ULONG open_count, bool opened) {
  applied_open_count_ = open_count;
  const bool became_active = active && (!applied_visible_ || opened);
  applied_visible_ = visible && active;
  return became_active;
}

FrameMirror *FrameMirrors::Add(HWND hwnd, const FrameMirror &frame) {
  return &frames_.insert_or_assign(hwnd, frame).first->second;
}

FrameMirror *FrameMirrors::Find(HWND hwnd) {
  auto it = frames_.find(hwnd);
  if (it == frames_.end()) return nullptr;
  if (it->second.widget() == nullptr) {
    frames_.erase(it);
    return nullptr;
  }
  return &it->second;
}

}  // namespace kivro_qt
