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
  if (w->kind != WindowKind::kDialog || old_cy == w->cy) return;
  LONG delta = w->cy - old_cy;
  for (HWND child : w->children) {
    if (Window *c = FindWindow(child)) {
      c->y += delta;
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
  const LONG old_x = w->x, old_y = w->y, old_cx = w->cx, old_cy = w->cy;
  bool state_changed = false;
  if (w->kind == WindowKind::kFrame) {
    auto save_normal = [w] {
      if (w->frame_state == 0) {
        w->restore_x = w->x;
        w->restore_y = w->y;
        w->restore_cx = w->cx;
        w->restore_cy = w->cy;
      }
    };
    if ((fl & SWP_MINIMIZE) != 0 && w->frame_state != SWP_MINIMIZE) {
      save_normal();
      if (w->frame_state == SWP_MAXIMIZE) {
        w->x = w->restore_x;
        w->y = w->restore_y;
        w->cx = w->restore_cx;
        w->cy = w->restore_cy;
      }
      w->frame_state = SWP_MINIMIZE;
      state_changed = true;
    } else if ((fl & SWP_MAXIMIZE) != 0 && w->frame_state != SWP_MAXIMIZE) {
      save_normal();
      w->frame_state = SWP_MAXIMIZE;
      w->x = 0;
      w->y = 0;
      w->cx = core.desktop_cx;
      w->cy = core.desktop_cy;
      state_changed = true;
    } else if ((fl & SWP_RESTORE) != 0 && w->frame_state != 0) {
      w->frame_state = 0;
      w->x = w->restore_x;
      w->y = w->restore_y;
      w->cx = w->restore_cx;
      w->cy = w->restore_cy;
      state_changed = true;
    }
  }
  // A move or size applies to the shown geometry; while a frame is minimised
  // or maximised, to the geometry it is restored to.
  auto place = [&](LONG &px, LONG &py, LONG &pcx, LONG &pcy) {
    if ((fl & SWP_MOVE) != 0) {
      px = x;
      py = y;
    }
    if ((fl & SWP_SIZE) != 0) {
      pcx = cx;
      pcy = cy;
    }
  };
  if (w->kind == WindowKind::kFrame && w->frame_state != 0)
    place(w->restore_x, w->restore_y, w->restore_cx, w->restore_cy);
  else
    place(w->x, w->y, w->cx, w->cy);
  if (w->kind == WindowKind::kFrame && w->frame_state == 0) {
    w->restore_x = w->x;
    w->restore_y = w->y;
    w->restore_cx = w->cx;
    w->restore_cy = w->cy;
  }
  const bool moved = w->x != old_x || w->y != old_y;
  const bool sized = w->cx != old_cx || w->cy != old_cy;
  if (sized) KeepChildrenAtTop(w, old_cy);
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
    WinSendMsg(hwnd, WM_SIZE, MPFROM2SHORT(Clamp16(old_cx), Clamp16(old_cy)),
               MPFROM2SHORT(Clamp16(w->cx), Clamp16(w->cy)));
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
  swp->x = w->x;
  swp->y = w->y;
  swp->cx = w->cx;
  swp->cy = w->cy;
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
