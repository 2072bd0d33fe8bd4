// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/user_page.h"

#include <sodium.h>

#include <cstring>

#include "platform/pm/pm_win.h"
#include "resources/resource_ids.h"
#include "state/client_state.h"
#include "ui/main_window.h"
#include "ui/page_common.h"

namespace {

/// Host fields are enabled in host mode, the group field in group mode.
void ApplyMode(HWND hwnd) {
  std::int32_t group_mode;
  {
    StateLockGuard hold;
    group_mode = ClientState.GroupMode;
  }
  WinEnableWindow(WinWindowFromID(hwnd, kHostnameField), group_mode == 0);
  WinEnableWindow(WinWindowFromID(hwnd, kDomainField), group_mode == 0);
  WinEnableWindow(WinWindowFromID(hwnd, kGroupField), group_mode == 1);
}

/// Takes one field over into its ClientState text: a text that differs marks
/// SettingsChanged; the copy is made either way.
/// REQUIRES: StateLock held.
void TakeOver(const char *text, char (&field)[kTextSize]) {
  if (std::strcmp(text, field) != 0) ClientState.SettingsChanged = 1;
  CopyText(field, text);
}

struct FieldSet {
  USHORT ids[3];
  char (ClientStateRecord::*fields[3])[kTextSize];
  int count;
};

constexpr FieldSet kNameFields{{kHostnameField, kDomainField, kGroupField},
                               {&ClientStateRecord::Hostname, &ClientStateRecord::Domain, &ClientStateRecord::Group},
                               3};
constexpr FieldSet kAccountFields{
    {kLoginField, kPasswordField, 0}, {&ClientStateRecord::Login, &ClientStateRecord::Password, nullptr}, 2};

/// Losing the focus from one field of a set takes over every field of it.
/// Returns SettingsChanged as it stands afterwards.
bool TakeOverSet(HWND hwnd, const FieldSet &set) {
  char texts[3][kTextSize];
  for (int i = 0; i < set.count; ++i) QueryItemText(hwnd, set.ids[i], texts[i], kTextSize);
  bool changed;
  {
    StateLockGuard hold;
    for (int i = 0; i < set.count; ++i) TakeOver(texts[i], ClientState.*(set.fields[i]));
    changed = ClientState.SettingsChanged == 1;
  }
  // The account set holds the password.
  sodium_memzero(texts, sizeof texts);
  return changed;
}

bool InSet(USHORT id, const FieldSet &set) {
  for (int i = 0; i < set.count; ++i)
    if (set.ids[i] == id) return true;
  return false;
}

void InitPage(HWND hwnd) {
  char login[kTextSize], password[kTextSize], hostname[kTextSize], domain[kTextSize], group[kTextSize];
  std::int32_t group_mode;
  {
    StateLockGuard hold;
    CopyText(login, ClientState.Login);
    CopyText(password, ClientState.Password);
    CopyText(hostname, ClientState.Hostname);
    CopyText(domain, ClientState.Domain);
    CopyText(group, ClientState.Group);
    group_mode = ClientState.GroupMode;
  }
  // A field holds no more than its setting keeps, so what is shown (and
  // typed or pasted) is what is saved.
  constexpr USHORT kTextFields[] = {kLoginField, kPasswordField, kHostnameField, kDomainField, kGroupField};
  for (USHORT id : kTextFields) WinSendDlgItemMsg(hwnd, id, EM_SETTEXTLIMIT, MPFROMSHORT(kTextSize - 1), 0);
  WinSetDlgItemText(hwnd, kLoginField, login);
  WinSetDlgItemText(hwnd, kPasswordField, password);
  sodium_memzero(password, sizeof password);
  WinSetDlgItemText(hwnd, kHostnameField, hostname);
  WinSetDlgItemText(hwnd, kDomainField, domain);
  WinSetDlgItemText(hwnd, kGroupField, group);
  WinSendDlgItemMsg(hwnd, group_mode == 1 ? kGroupButton : kHostButton, BM_SETCHECK, MPFROMSHORT(1), 0);
  ApplyMode(hwnd);
}

MRESULT OnControl(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const USHORT id = SHORT1FROMMP(mp1);
  const USHORT code = SHORT2FROMMP(mp1);
  if (id == kHostButton || id == kGroupButton) {
    {
      StateLockGuard hold;
      ClientState.GroupMode = id == kGroupButton ? 1 : 0;
    }
    ApplyMode(hwnd);
    RefreshStatusPage();
    StateLockGuard hold;
    ClientState.SettingsChanged = 1;
    return 0;
  }
  if (InSet(id, kNameFields)) {
    if (code == EN_KILLFOCUS && TakeOverSet(hwnd, kNameFields)) RefreshStatusPage();
    return 0;
  }
  if (InSet(id, kAccountFields)) {
    if (code == EN_KILLFOCUS) TakeOverSet(hwnd, kAccountFields);
    return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

}  // namespace

MRESULT UserPageProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: InitPage(hwnd); return 0;
    case WM_CONTROL: return OnControl(hwnd, msg, mp1, mp2);
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case kNextButton: TurnPage(BKA_NEXT); return 0;
        case kCancelButton:
        case kCloseCommand: WinPostMsg(ClientState.hwndFrame, WM_CLOSE, 0, 0); return 0;
        default: return WinDefDlgProc(hwnd, msg, mp1, mp2);
      }
    case WM_HELP: ShowHelpPanel(kUserPage); return 0;
    default: return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}
