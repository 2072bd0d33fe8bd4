// SPDX-License-Identifier: GPL-2.0-or-later
// The standard frame: decorations, client, icon, accelerators, system commands.
#include "platform/pm/pm_win.h"
#include "platform/pm/window_table.h"

namespace pm {

// Runs the standard frame: it measures the decorations, keeps the client fitted inside them, turns
// system commands into position changes and hands closing, commands and help to the client. When
// several border flags are set, the sizing border wins over the dialog border and that over the
// thin one. WinCreateStdWindow builds the frame first and records the client's handle in it last;
// until then SizeClient finds nothing to size.
void FrameDecorations(ULONG frame_flags, LONG *border, LONG *title) {
  *border = (frame_flags & FCF_SIZEBORDER) != 0  ? kSizeBorderWidth
            : (frame_flags & FCF_DLGBORDER) != 0 ? kDlgBorderWidth
            : (frame_flags & FCF_BORDER) != 0    ? kThinBorderWidth
                                                 : 0;
  *title = (frame_flags & FCF_TITLEBAR) != 0 ? kTitleBarHeight : 0;
}

namespace {

void SizeClient(Window *frame) {
  if (FindWindow(frame->client) == nullptr) return;
  LONG border, title;
  FrameDecorations(frame->frame_flags, &border, &title);
  // The border counts on both sides, the title once. With a border of 4 and a title of 20, a frame
  // of 300 by 200 leaves a client of 292 by 172. The title does not shift the client's y, because
  // Presentation Manager measures y from the bottom edge.
  LONG cx = frame->rect.cx - 2 * border;
  LONG cy = frame->rect.cy - 2 * border - title;
  // A frame smaller than its decorations gives the client size 0, not a negative size.
  WinSetWindowPos(frame->client, 0, border, border, cx < 0 ? 0 : cx, cy < 0 ? 0 : cy, SWP_MOVE | SWP_SIZE);
}

}  // namespace

MRESULT FrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window *w = FindWindow(hwnd);
  if (w == nullptr) return 0;
  switch (msg) {
    case WM_SIZE: SizeClient(w); return 0;
    case WM_SYSCOMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case SC_CLOSE: WinSendMsg(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_MINIMIZE); break;
        case SC_MAXIMIZE: WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_MAXIMIZE); break;
        case SC_RESTORE: {
          // A hidden frame comes back shown and active, from its minimised
          // state restored; a hidden frame that was not minimised keeps its
          // size and state.
          ULONG fl = SWP_RESTORE;
          if (!w->visible) {
            fl = (w->frame_state == SWP_MINIMIZE ? SWP_RESTORE : 0) | SWP_SHOW | SWP_ACTIVATE;
          }
          WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, fl);
          break;
        }
        case SC_HIDE: WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_HIDE); break;
        case SC_OPEN: {
          // SWP_RESTORE is added only for a minimised frame, so opening a maximised one leaves it
          // maximised, whereas SC_RESTORE on a visible frame returns it to its normal size.
          const ULONG fl = (w->frame_state == SWP_MINIMIZE ? SWP_RESTORE : 0) | SWP_SHOW | SWP_ACTIVATE;
          WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, fl);
          // The position change can run procedures that destroy the frame, so the pointer is
          // looked up again before the count is touched.
          if ((w = FindWindow(hwnd)) == nullptr) break;
          // Raised also when it was the active frame already.
          ++w->open_count;
          Notify(hwnd, DisplayChange::kFrameState);
          break;
        }
        default: break;
      }
      return 0;
    case WM_CLOSE:
      // The client decides what closing means and its answer is passed back. Only a frame without
      // a living client ends the message loop itself.
      if (FindWindow(w->client) != nullptr) return WinSendMsg(w->client, WM_CLOSE, mp1, mp2);
      WinPostMsg(hwnd, WM_QUIT, 0, 0);
      return 0;
    case WM_COMMAND:
    case WM_HELP: return WinSendMsg(w->client, msg, mp1, mp2);
    case WM_SETICON:
      w->icon = static_cast<HPOINTER>(mp1);
      Notify(hwnd, DisplayChange::kIcon);
      return TRUE;
    default: return 0;
  }
}

}  // namespace pm

using namespace pm;

HWND WinCreateStdWindow(HWND parent, ULONG style, ULONG *frame_flags, PCSZ client_class, PCSZ title, ULONG client_style,
                        HMODULE hmod, ULONG id, HWND *client) {
  // Cleared before any check, so each failing return leaves the caller with 0 and not with a stale
  // handle.
  if (client != nullptr) *client = 0;
  if (!CheckInitialized()) return 0;
  if (parent != 0 && parent != HWND_DESKTOP && FindWindow(parent) == nullptr) {
    SetError(PMERR_INVALID_HWND, "The parent window handle is not valid.");
    return 0;
  }
  bool has_client = client_class != nullptr && client_class[0] != '\0';
  // An unregistered class is refused before the frame exists, so nothing has to be undone. Names
  // that start with # skip this test and are left to WinCreateWindow.
  if (has_client && client_class[0] != '#' && TheCore().classes.count(client_class) == 0) {
    SetError(PMERR_CLASS_NOT_REGISTERED, "The window class \"" + std::string(client_class) + "\" is not registered.");
    return 0;
  }
  ULONG flags = frame_flags != nullptr ? *frame_flags : 0;
  Window *frame = NewWindow(WindowKind::kFrame, FrameProc, parent, 0, id, style, title, WindowRect{});
  HWND hframe = frame->hwnd;
  frame->frame_flags = flags;
  frame->resources = WinQueryResourceModule(hmod);
  if ((flags & FCF_ICON) != 0) frame->icon = WinLoadPointer(HWND_DESKTOP, hmod, id);
  if ((flags & FCF_ACCELTABLE) != 0) {
    HACCEL accel = WinLoadAccelTable(TheCore().hab, hmod, id);
    // Accelerator handles count from 1, with 0 for failure: handle 1 is element 0.
    if (accel != 0) frame->accel = TheCore().accels[accel - 1];
  }
  FinishCreate(frame);
  if (has_client) {
    // The client starts at size 0 by 0 and gets its real size from SizeClient once its handle is
    // recorded and the frame receives WM_SIZE.
    HWND hclient = WinCreateWindow(hframe, client_class, nullptr, client_style | WS_VISIBLE, 0, 0, 0, 0, hframe,
                                   HWND_TOP, FID_CLIENT, nullptr, nullptr);
    // Creating the client can run code that destroys the frame, so the earlier pointer is not used
    // again. If only the client failed, the frame is destroyed with it and the caller gets no
    // half-built window.
    Window *f = FindWindow(hframe);
    if (hclient == 0 || f == nullptr) {
      if (f != nullptr) WinDestroyWindow(hframe);
      SetError(PMERR_CREATE_FAILED, "The client window could not be created.");
      return 0;
    }
    f->client = hclient;
    if (client != nullptr) *client = hclient;
  }
  return hframe;
}
