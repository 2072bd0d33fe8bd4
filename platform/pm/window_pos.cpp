// SPDX-License-Identifier: GPL-2.0-or-later
// Placing windows: position, size, showing and hiding, a frame's states.
#include "platform/pm/pm_win.h"
#include "platform/pm/window_table.h"

using namespace pm;

namespace {

void SetVisible(Window *w, bool visible) {
  if (w->visible == visible) return;
  w->visible = visible;
  HWND hwnd = w->hwnd;
  Notify(hwnd, DisplayChange::kVisibility);
  WinSendMsg(hwnd, WM_SHOW, visible ? TRUE : FALSE, 0);
}

// A dialog keeps its controls' distance from its top edge when its height
// changes: a taller page leaves the room at the bottom.
void KeepChildrenAtTop(Window *w, LONG old_cy) {
  if (w->kind != WindowKind::kDialog || old_cy == w->rect.cy) return;
  LONG delta = w->rect.cy - old_cy;
  for (HWND child : w->children) {
    if (Window *c = FindWindow(child)) {
      c->rect.y += delta;
      Notify(child, DisplayChange::kGeometry);
    }
  }
}

USHORT Clamp16(LONG v) { return static_cast<USHORT>(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v)); }

// Frame state: SWP_MINIMIZE, SWP_MAXIMIZE or SWP_RESTORE, the first that
// changes the state. Leaving the normal state keeps its place in restore;
// minimising a maximised frame and restoring give that place back. True
// when the state changed.
bool ChangeFrameState(Window &frame, ULONG fl) {
  if ((fl & SWP_MINIMIZE) != 0 && frame.frame_state != SWP_MINIMIZE) {
    if (frame.frame_state == 0) frame.restore = frame.rect;
    if (frame.frame_state == SWP_MAXIMIZE) frame.rect = frame.restore;
    frame.frame_state = SWP_MINIMIZE;
    return true;
  }
  if ((fl & SWP_MAXIMIZE) != 0 && frame.frame_state != SWP_MAXIMIZE) {
    if (frame.frame_state == 0) frame.restore = frame.rect;
    frame.frame_state = SWP_MAXIMIZE;
    const Core &core = TheCore();
    frame.rect = WindowRect{0, 0, core.desktop_cx, core.desktop_cy};
    return true;
  }
  if ((fl & SWP_RESTORE) != 0 && frame.frame_state != 0) {
    frame.frame_state = 0;
    frame.rect = frame.restore;
    return true;
  }
  return false;
}

// Placement: SWP_MOVE takes the requested corner, SWP_SIZE the requested
// size. They apply to the shown place; while a frame is minimised or
// maximised, to the place it is restored to. A normal frame's restore place
// follows its shown place.
void Place(Window &w, const WindowRect &requested, ULONG fl) {
  const bool frame = w.kind == WindowKind::kFrame;
  WindowRect &target = frame && w.frame_state != 0 ? w.restore : w.rect;
  if ((fl & SWP_MOVE) != 0) {
    target.x = requested.x;
    target.y = requested.y;
  }
  if ((fl & SWP_SIZE) != 0) {
    target.cx = requested.cx;
    target.cy = requested.cy;
  }
  if (frame && w.frame_state == 0) w.restore = w.rect;
}

// Notifications of the new place and state to the display: a resized
// dialog's controls first, then the window's geometry, then its state.
void NotifyPlacement(Window &w, const WindowRect &old, bool state_changed) {
  const bool moved = !w.rect.SameCorner(old);
  const bool sized = !w.rect.SameSize(old);
  if (sized) KeepChildrenAtTop(&w, old.cy);
  if (moved || sized) Notify(w.hwnd, DisplayChange::kGeometry);
  if (state_changed) Notify(w.hwnd, DisplayChange::kFrameState);
}

// SWP_SHOW, SWP_HIDE and a frame's SWP_ACTIVATE, in this order, with their
// notifications. WM_SHOW may destroy the window: false when it is gone.
bool ShowHideActivate(Window *w, ULONG fl) {
  const HWND hwnd = w->hwnd;
  if ((fl & SWP_SHOW) != 0) SetVisible(w, true);
  if ((w = FindWindow(hwnd)) == nullptr) return false;
  if ((fl & SWP_HIDE) != 0) SetVisible(w, false);
  if ((w = FindWindow(hwnd)) == nullptr) return false;
  Core &core = TheCore();
  if ((fl & SWP_ACTIVATE) != 0 && w->kind == WindowKind::kFrame && core.active_frame != hwnd) {
    const HWND previous = core.active_frame;
    core.active_frame = hwnd;
    if (FindWindow(previous) != nullptr) Notify(previous, DisplayChange::kFrameState);
    Notify(hwnd, DisplayChange::kFrameState);
  }
  return true;
}

// A frame that moved on the desktop moves its client with it: a client of a
// CS_MOVENOTIFY class gets WM_MOVE.
void NotifyClientMoved(const Window &frame) {
  Window *client = FindWindow(frame.client);
  if (client != nullptr && (client->class_style & CS_MOVENOTIFY) != 0) WinSendMsg(frame.client, WM_MOVE, 0, 0);
}

}  // namespace

BOOL WinSetWindowPos(HWND hwnd, HWND, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  Window *w = CheckWindow(hwnd);
  if (w == nullptr) return FALSE;
  const WindowRect old = w->rect;
  const bool state_changed = w->kind == WindowKind::kFrame && ChangeFrameState(*w, fl);
  Place(*w, WindowRect{x, y, cx, cy}, fl);
  const bool sized = !w->rect.SameSize(old);
  const bool moved = !w->rect.SameCorner(old);
  NotifyPlacement(*w, old, state_changed);
  if (!ShowHideActivate(w, fl)) return TRUE;
  if (moved && w->kind == WindowKind::kFrame && !sized) {
    NotifyClientMoved(*w);
    if ((w = FindWindow(hwnd)) == nullptr) return TRUE;
  }
  if (sized && (w = FindWindow(hwnd)) != nullptr) {
    WinSendMsg(hwnd, WM_SIZE, MPFROM2SHORT(Clamp16(old.cx), Clamp16(old.cy)),
               MPFROM2SHORT(Clamp16(w->rect.cx), Clamp16(w->rect.cy)));
  }
  return TRUE;
}

BOOL WinQueryWindowPos(HWND hwnd, SWP *swp) {
  Window *w = CheckWindow(hwnd);
  if (w == nullptr) return FALSE;
  if (swp == nullptr) {
    SetError(PMERR_INVALID_HWND, "The window handle is not valid.");
    return FALSE;
  }
  swp->fl = w->frame_state | (w->visible ? 0 : SWP_HIDE);
  swp->x = w->rect.x;
  swp->y = w->rect.y;
  swp->cx = w->rect.cx;
  swp->cy = w->rect.cy;
  swp->hwndInsertBehind = HWND_TOP;
  swp->hwnd = hwnd;
  return TRUE;
}

BOOL WinInvalidateRect(HWND hwnd, const RECTL *, BOOL include_children) {
  Window *w = CheckWindow(hwnd);
  if (w == nullptr) return FALSE;
  Notify(hwnd, DisplayChange::kRepaint);
  if (include_children != FALSE) {
    std::vector<HWND> children = w->children;
    for (HWND child : children) WinInvalidateRect(child, nullptr, TRUE);
  }
  return TRUE;
}
