// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/page_common.h"

#include <cstring>
#include <string_view>

#include "platform/base/escape_controls.h"
#include "platform/pm/pm_win.h"
#include "state/client_state.h"

void RefreshStatusPage() {
  HWND status_page;
  {
    // The lock covers only the copy of the handle. WinSendMsg runs the page's procedure before it
    // returns, so sending under the lock would hold it through all that work.
    StateLockGuard hold;
    status_page = ClientState.hwndStatusPage;
  }
  WinSendMsg(status_page, WM_USER, 0, 0);
}

void ShowHelpPanel(ULONG panel) {
  if (ClientState.HelpAvailable == 1) WinSendMsg(ClientState.hwndHelp, HM_DISPLAY_HELP, MPFROMLONG(panel), 0);
}

void QueryItemText(HWND dialog, ULONG id, char *buffer, std::size_t size) {
  // Leaves an empty string should the query write nothing.
  buffer[0] = '\0';
  WinQueryWindowText(WinWindowFromID(dialog, id), static_cast<LONG>(size), buffer);
}

void ShowOutsideText(HWND dialog, ULONG id, const char *text) {
  char shown[kShownTextSize];
  // text must be a zero-terminated string; it is escaped into a local buffer and stays unchanged
  // itself.
  EscapeControls(std::string_view(text, std::strlen(text)), shown, sizeof shown);
  WinSetDlgItemText(dialog, id, shown);
}
