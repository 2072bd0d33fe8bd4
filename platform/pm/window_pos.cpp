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

}  // namespace

BOOL WinSetWindowPos(HWND hwnd, HWND, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  Window *w = CheckWindow(hwnd);
  if (w == nullptr) return FALSE;
  Core &core = TheCore();
  const WindowRect old = w->rect;
  bool state_changed = false;
  if (w->kind == WindowKind::kFrame) {
    auto save_normal = [w] {
      if (w->frame_state == 0) w->restore = w->rect;
    };
    if ((fl & SWP_MINIMIZE) != 0 && w->frame_state != SWP_MINIMIZE) {
      save_normal();
      if (w->frame_state == SWP_MAXIMIZE) {
        w->rect = w->restore;
      }
      w->frame_state = SWP_MINIMIZE;
      state_changed = true;
    } else if ((fl & SWP_MAXIMIZE) != 0 && w->frame_state != SWP_MAXIMIZE) {
      save_normal();
      w->frame_state = SWP_MAXIMIZE;
      w->rect = WindowRect{0, 0, core.desktop_cx, core.desktop_cy};
      state_changed = true;
    } else if ((fl & SWP_RESTORE) != 0 && w->frame_state != 0) {
      w->frame_state = 0;
      w->rect = w->restore;
      state_changed = true;
    }
  }
  // A move or size applies to the shown geometry; while a frame is minimised
  // or maximised, to the geometry it is restored to.
  auto place = [&](WindowRect &r) {
    if ((fl & SWP_MOVE) != 0) {
      r.x = x;
      r.y = y;
    }
    if ((fl & SWP_SIZE) != 0) {
      r.cx = cx;
      r.cy = cy;
    }
  };
  if (w->kind == WindowKind::kFrame && w->frame_state != 0)
    place(w->restore);
  else
    place(w->rect);
  if (w->kind == WindowKind::kFrame && w->frame_state == 0) w->restore = w->rect;
  const bool moved = !w->rect.SameCorner(old);
  const bool sized = !w->rect.SameSize(old);
  if (sized) KeepChildrenAtTop(w, old.cy);
  if (moved || sized) Notify(hwnd, DisplayChange::kGeometry);
  if (state_changed) Notify(hwnd, DisplayChange::kFrameState);
  if ((fl & SWP_SHOW) != 0) SetVisible(w, true);
  if ((w = FindWindow(hwnd)) == nullptr) return TRUE;
  if ((fl & SWP_HIDE) != 0) SetVisible(w, false);
  if ((w = FindWindow(hwnd)) == nullptr) return TRUE;
  if ((fl & SWP_ACTIVATE) != 0 && w->kind == WindowKind::kFrame && core.active_frame != hwnd) {
    HWND previous = core.active_frame;
    core.active_frame = hwnd;
    if (FindWindow(previous) != nullptr) Notify(previous, DisplayChange::kFrameState);
    Notify(hwnd, DisplayChange::kFrameState);
  }
  if (sized) {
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
