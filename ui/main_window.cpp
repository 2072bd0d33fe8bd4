// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/main_window.h"

#include "platform/net/closing.h"
#include "platform/pm/pm_win.h"
#include "resources/resource_ids.h"
#include "state/client_state.h"
#include "state/settings.h"
#include "ui/host_page.h"
#include "ui/service_page.h"
#include "ui/status_page.h"
#include "ui/user_page.h"

namespace {

constexpr USHORT kPageStyle = BKA_MAJOR | BKA_STATUSTEXTON | BKA_AUTOPAGESIZE;
constexpr std::size_t kTabTextSize = 40;

ULONG TopPageId() {
  return ULONGFROMMP(WinSendMsg(ClientState.hwndNotebook, BKM_QUERYPAGEID, 0, MPFROM2SHORT(BKA_TOP, 0)));
}

/// Hands a message on to the window of the page on top (lost when there is none).
void ForwardToTopPage(ULONG msg, MPARAM mp1, MPARAM mp2) {
  const ULONG page = TopPageId();
  // The notebook knows its pages by ids of its own, so the id must first be turned into the window
  // of the dialog attached to it.
  const HWND window = HWNDFROMMP(WinSendMsg(ClientState.hwndNotebook, BKM_QUERYPAGEWINDOWHWND, MPFROMLONG(page), 0));
  WinSendMsg(window, msg, mp1, mp2);
}

/// Records the frame's place and size for the profile. Only the normal
/// geometry is kept: minimised, maximised or hidden, the frame's last normal
/// place and size stay recorded.
void RecordFramePlace() {
  SWP swp{};
  if (!WinQueryWindowPos(ClientState.hwndFrame, &swp)) return;
  if ((swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE | SWP_HIDE)) != 0) return;
  ClientState.X = swp.x;
  ClientState.Y = swp.y;
  ClientState.CX = swp.cx;
  ClientState.CY = swp.cy;
}

void SizeNotebook(MPARAM mp2) {
  const auto cx = static_cast<SHORT>(SHORT1FROMMP(mp2));
  const auto cy = static_cast<SHORT>(SHORT2FROMMP(mp2));
  WinSetWindowPos(ClientState.hwndNotebook, 0, 0, 0, cx, cy, SWP_SIZE | SWP_MOVE | SWP_SHOW);
  RecordFramePlace();
}

}  // namespace

ULONG InsertPage(HWND notebook, ULONG id, PFNWP procedure) {
  // BKA_LAST appends the page, so the order of the calls in CreateNotebook is the order of the
  // tabs.
  const ULONG page = ULONGFROMMP(WinSendMsg(notebook, BKM_INSERTPAGE, 0, MPFROM2SHORT(kPageStyle, BKA_LAST)));
  char tab_text[kTabTextSize];
  // The same id names the tab's string and, below, the page's dialog in the resources, so both
  // must exist under it.
  WinLoadString(ClientState.hab, ClientState.hmodResources, id, sizeof tab_text, tab_text);
  WinSendMsg(notebook, BKM_SETTABTEXT, MPFROMLONG(page), MPFROMP(tab_text));
  const HWND dialog = WinLoadDlg(notebook, notebook, procedure, ClientState.hmodResources, id, nullptr);
  if (dialog == 0) return 0;
  // Until the dialog is attached here, ForwardToTopPage has no window to find for this page.
  WinSendMsg(notebook, BKM_SETPAGEWINDOWHWND, MPFROMLONG(page), MPFROMHWND(dialog));
  return page;
}

ULONG CreateNotebook(HWND owner, HWND parent) {
  ClientState.hwndNotebook = WinCreateWindow(parent, WC_NOTEBOOK, "", WS_VISIBLE | BKS_TABBEDDIALOG | BKS_BUTTONAREA, 0,
                                             0, 0, 0, owner, HWND_TOP, kNotebookId, nullptr, nullptr);
  if (ClientState.hwndNotebook == 0) return kNotebookId;
  if (InsertPage(ClientState.hwndNotebook, kUserPage, UserPageProc) == 0) return kUserPage;
  if (InsertPage(ClientState.hwndNotebook, kHostPage, HostPageProc) == 0) return kHostPage;
  const ULONG status_page = InsertPage(ClientState.hwndNotebook, kStatusPage, StatusPageProc);
  if (status_page == 0) return kStatusPage;
  if (InsertPage(ClientState.hwndNotebook, kServicePage, ServicePageProc) == 0) return kServicePage;
  std::int32_t last_update;
  {
    StateLockGuard hold;
    last_update = ClientState.LastUpdate;
  }
  if (last_update != 0) WinSendMsg(ClientState.hwndNotebook, BKM_TURNTOPAGE, MPFROMLONG(status_page), 0);
  WinSetFocus(HWND_DESKTOP, ClientState.hwndNotebook);
  return 0;
}

void TurnPage(USHORT direction) {
  const ULONG top = TopPageId();
  // The neighbour is asked for relative to the page on top, so the order of the pages is known to
  // the notebook alone.
  const ULONG next =
      ULONGFROMMP(WinSendMsg(ClientState.hwndNotebook, BKM_QUERYPAGEID, MPFROMLONG(top), MPFROM2SHORT(direction, 0)));
  WinSendMsg(ClientState.hwndNotebook, BKM_TURNTOPAGE, MPFROMLONG(next), 0);
  WinSetFocus(HWND_DESKTOP, ClientState.hwndNotebook);
  SaveSettings();
}

MRESULT MainWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE: CreateNotebook(ClientState.hwndFrame, hwnd); return 0;
    case WM_SIZE: SizeNotebook(mp2); return 0;
    // A move alone is remembered as a resize is.
    case WM_MOVE: RecordFramePlace(); return 0;
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == kCloseCommand)
        WinPostMsg(ClientState.hwndFrame, WM_CLOSE, 0, 0);
      else
        ForwardToTopPage(WM_COMMAND, mp1, mp2);
      return 0;
    case WM_HELP: ForwardToTopPage(WM_HELP, mp1, mp2); return 0;
    case WM_CLOSE:
      // Every close (the close button, F3, the tray's Close, a signal) first
      // takes what the field with the focus holds, as leaving it would: the
      // field's kill-focus notification reaches its page before the save.
      WinSetFocus(HWND_DESKTOP, hwnd);
      // The program ends now: a transaction in progress is cut short, so a
      // close during a manual update (which runs on this thread, its waits
      // taking the close button's and the tray's input) does not wait for
      // the network's deadline. The update then leaves the settings alone.
      net::BeginClosing();
      SaveSettings();
      WinPostMsg(hwnd, WM_QUIT, 0, 0);
      return 0;
    case WM_ERASEBACKGROUND: return 1;
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}
