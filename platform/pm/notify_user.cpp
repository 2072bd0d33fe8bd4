// SPDX-License-Identifier: GPL-2.0-or-later
// Desktop notifications, shown by the display where the desktop has a
// service, and the lines of a frame's tray icon.
#include <string>

#include "platform/pm/pm_win.h"
#include "platform/pm/window_table.h"

using namespace pm;

BOOL WinNotifyUser(HWND frame, PCSZ title, PCSZ text) {
  const PmDisplayModule *display = TheCore().display;
  Window *w = FindWindow(frame);
  if (display == nullptr || display->ShowNotification == nullptr || w == nullptr || w->kind != WindowKind::kFrame) {
    return FALSE;
  }
  return display->ShowNotification(frame, title != nullptr ? title : "", text != nullptr ? text : "") ? TRUE : FALSE;
}

BOOL WinSetTrayText(HWND frame, PCSZ text) {
  Window *w = FindWindow(frame);
  if (w == nullptr || w->kind != WindowKind::kFrame) return FALSE;
  const std::string lines = text != nullptr ? text : "";
  if (lines != w->tray_text) {
    w->tray_text = lines;
    Notify(frame, DisplayChange::kText);
  }
  return TRUE;
}
