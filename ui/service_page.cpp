// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/service_page.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/pm/pm_win.h"
#include "protocol/provider_table.h"
#include "resources/resource_ids.h"
#include "state/client_state.h"
#include "state/settings.h"
#include "ui/main_window.h"
#include "ui/page_common.h"

// Every choice reaches ClientState as it is made (a field's text when the
// field loses the focus), under StateLock. The worker reads the provider's
// settings under the same lock at the start of each query and update
// (protocol_in_use.cpp), so a change takes effect for the next check; a
// change of the provider, its server, path, HTTPS or IPv6 choice also marks
// SettingsChanged, so that check sends an update even for an unchanged
// address. The settings are saved as on the other pages: at a page turn, a
// manual update and the close.

namespace {

/// The provider list's rows: 0 is our own service, then the table's rows in
/// their order, custom last.
const Provider *RowAt(LONG index) {
  const auto rows = Providers();
  if (index < 1 || static_cast<std::size_t>(index) > rows.size()) return nullptr;
  return &rows[static_cast<std::size_t>(index - 1)];
}

/// The list row of a Provider value: 0 for our own service, -1 for a name
/// the table does not know.
LONG RowOf(const char *provider) {
  if (provider[0] == '\0') return 0;
  const Provider *row = FindProvider(provider);
  return row == nullptr ? -1 : static_cast<LONG>(row - Providers().data()) + 1;
}

/// What the page shows, copied under StateLock.
struct ServiceSettings {
  char provider[kTextSize];
  char server[kProviderServerSize];
  char path[kProviderPathSize];
  char check_ip[kCheckIpSize];
  std::int32_t tls;
  std::int32_t ipv6_mode;
};

void CopySettings(ServiceSettings *out) {
  StateLockGuard hold;
  const ClientStateRecord &s = ClientState;
  CopyText(out->provider, s.Provider);
  CopyText(out->server, s.ProviderServer);
  CopyText(out->path, s.ProviderPath);
  CopyText(out->check_ip, s.CheckIp);
  out->tls = s.ProviderTls;
  out->ipv6_mode = s.Ipv6Mode;
}

/// One of the three text fields: its setting, the profile key whose rules
/// check it, and the table column it overrides.
struct TextField {
  USHORT id;
  const char *key;
  USHORT refused_string;  // said on the page when a text is refused
  bool marks_change;      // a new text makes the next check send an update
  std::size_t size;
  char *(*field)();
  const char *(*column)(const Provider &);
};

constexpr TextField kTextFields[] = {
    {kServerField, "Server", kBadServerString, true, kProviderServerSize, [] { return ClientState.ProviderServer; },
     [](const Provider &p) { return p.host; }},
    {kPathField, "Path", kBadPathString, true, kProviderPathSize, [] { return ClientState.ProviderPath; },
     [](const Provider &p) { return p.path; }},
    {kCheckIpField, "CheckIp", kBadCheckIpString, false, kCheckIpSize, [] { return ClientState.CheckIp; },
     [](const Provider &p) { return p.check_ip; }},
};

/// The longest text field's buffer.
constexpr std::size_t kFieldTextSize = std::max({kProviderServerSize, kProviderPathSize, kCheckIpSize});

/// The field whose text was refused last, 0 for none; its note stays until
/// that field takes a text.
USHORT refused_field_ = 0;

void LoadText(ULONG id, char *buffer, std::size_t size) {
  buffer[0] = '\0';
  WinLoadString(ClientState.hab, ClientState.hmodResources, id, static_cast<LONG>(size), buffer);
}

/// The note under the fields: a refused text first, else the warning that
/// the account goes in the clear while HTTPS is off for a provider.
void ShowNote(HWND hwnd) {
  ServiceSettings now;
  CopySettings(&now);
  USHORT string = 0;
  for (const TextField &f : kTextFields)
    if (f.id == refused_field_) string = f.refused_string;
  if (string == 0 && now.provider[0] != '\0' && now.tls == 0) string = kClearTextString;
  char note[kDefaultTextLimit] = "";
  if (string != 0) LoadText(string, note, sizeof note);
  WinSetDlgItemText(hwnd, kServiceNote, note);
}

/// The text a field shows: the setting where it overrides the table, else
/// the table's value; for our own service the Server field shows its host.
void ShownText(const TextField &f, const ServiceSettings &now, const Provider *row, char *out, std::size_t size) {
  const char *setting = f.id == kServerField ? now.server : f.id == kPathField ? now.path : now.check_ip;
  const char *shown = setting;
  if (now.provider[0] == '\0') {
    shown = f.id == kServerField ? ServiceHost : "";
  } else if (setting[0] == '\0' && row != nullptr) {
    shown = f.column(*row);
  }
  CopyText(out, size, shown);
}

/// Shows the settings: the provider, its fields (enabled for a provider,
/// not for our own service), HTTPS, IPv6 and the note.
void ShowSettings(HWND hwnd) {
  ServiceSettings now;
  CopySettings(&now);
  const LONG index = RowOf(now.provider);
  const Provider *row = RowAt(index);
  const bool provider = now.provider[0] != '\0';
  const HWND list = WinWindowFromID(hwnd, kProviderList);
  if (index >= 0) {
    WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(static_cast<SHORT>(index)), MPFROMSHORT(TRUE));
  } else {
    // A name the table does not know is shown as written.
    WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_NONE)), MPFROMSHORT(FALSE));
    WinSetWindowText(list, now.provider);
  }
  for (const TextField &f : kTextFields) {
    char shown[kFieldTextSize];
    ShownText(f, now, row, shown, f.size);
    WinSetDlgItemText(hwnd, f.id, shown);
    WinEnableWindow(WinWindowFromID(hwnd, f.id), provider);
  }
  // Our own service goes over plain http: the box says so, and is no choice.
  WinSendDlgItemMsg(hwnd, kTlsBox, BM_SETCHECK, MPFROMSHORT(provider && now.tls != 0 ? 1 : 0), 0);
  WinEnableWindow(WinWindowFromID(hwnd, kTlsBox), provider);
  // Our own service is IPv4 only.
  const std::int32_t mode = provider ? now.ipv6_mode : kIpv6Off;
  WinSendDlgItemMsg(hwnd, kIpv6List, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(mode)), MPFROMSHORT(TRUE));
  WinEnableWindow(WinWindowFromID(hwnd, kIpv6List), provider);
  ShowNote(hwnd);
}

/// Tells the pages that show what the provider changes: the Host page's
/// source labels and the Status page.
void RefreshOtherPages() {
  HWND host_page;
  {
    StateLockGuard hold;
    host_page = ClientState.hwndHostPage;
  }
  WinSendMsg(host_page, WM_USER, 0, 0);
  RefreshStatusPage();
}

void InitPage(HWND hwnd) {
  refused_field_ = 0;
  const HWND list = WinWindowFromID(hwnd, kProviderList);
  char label[kTextSize];
  LoadText(kOwnServiceString, label, sizeof label);
  WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(label));
  for (const Provider &p : Providers()) {
    const bool custom = std::strcmp(p.name, kCustomProvider) == 0;
    if (custom) LoadText(kCustomProviderString, label, sizeof label);
    WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)),
               MPFROMP(custom && label[0] != '\0' ? label : p.label));
  }
  const HWND ipv6 = WinWindowFromID(hwnd, kIpv6List);
  for (std::int32_t mode : {kIpv6Off, kIpv6Both, kIpv6Only}) {
    LoadText(kIpv6ModeStringBase + static_cast<ULONG>(mode), label, sizeof label);
    WinSendMsg(ipv6, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(label));
  }
  // A field holds no more than its setting keeps.
  for (const TextField &f : kTextFields)
    WinSendDlgItemMsg(hwnd, f.id, EM_SETTEXTLIMIT, MPFROMSHORT(static_cast<USHORT>(f.size - 1)), 0);
  ShowSettings(hwnd);
}

/// A provider picked from the list. Another provider starts from its table
/// row: the overrides of the one before are dropped, HTTPS is on again, and
/// the Proxy and NAT sources are asked again at the next check, since they
/// now ask another page.
void PickProvider(HWND hwnd) {
  const auto index = static_cast<LONG>(LONGFROMMR(WinSendDlgItemMsg(hwnd, kProviderList, LM_QUERYSELECTION, 0, 0)));
  if (index < 0) return;
  const Provider *row = RowAt(index);
  const char *name = row != nullptr ? row->name : "";
  bool changed;
  {
    StateLockGuard hold;
    ClientStateRecord &s = ClientState;
    changed = strcasecmp(s.Provider, name) != 0;
    if (changed) {
      CopyText(s.Provider, name);
      s.ProviderServer[0] = '\0';
      s.ProviderPath[0] = '\0';
      s.CheckIp[0] = '\0';
      s.ProviderTls = 1;
      s.ProxyFailed = 0;
      s.NatFailed = 0;
      s.SettingsChanged = 1;
    }
  }
  if (!changed) return;
  refused_field_ = 0;
  ShowSettings(hwnd);
  RefreshOtherPages();
}

/// A text field left: its text becomes the setting, "" where it is the
/// table's own value, when the profile's rules take it; a text they refuse
/// stays in the field and the note says why, the setting unchanged.
void TakeOverText(HWND hwnd, const TextField &f) {
  ServiceSettings now;
  CopySettings(&now);
  if (now.provider[0] == '\0') return;  // disabled: shows our own service's host
  const Provider *row = RowAt(RowOf(now.provider));
  char text[kFieldTextSize];
  QueryItemText(hwnd, f.id, text, f.size);
  const char *value = row != nullptr && std::strcmp(text, f.column(*row)) == 0 ? "" : text;
  if (value[0] != '\0' && !IsUsableProviderText(f.key, value)) {
    refused_field_ = f.id;
    ShowNote(hwnd);
    return;
  }
  if (refused_field_ == f.id) refused_field_ = 0;
  {
    StateLockGuard hold;
    char *setting = f.field();
    if (std::strcmp(setting, value) != 0) {
      CopyText(setting, f.size, value);
      if (f.marks_change) ClientState.SettingsChanged = 1;
      // Another check-ip page: the Proxy and NAT sources are asked again.
      if (f.id == kCheckIpField) {
        ClientState.ProxyFailed = 0;
        ClientState.NatFailed = 0;
      }
    }
  }
  // An emptied field shows the table's value again.
  if (text[0] == '\0') {
    CopySettings(&now);
    ShownText(f, now, row, text, f.size);
    WinSetDlgItemText(hwnd, f.id, text);
  }
  ShowNote(hwnd);
}

/// The HTTPS box: unchecked only by a click or key of the user's, and the
/// note then says that the account goes in the clear.
void ClickTls(HWND hwnd) {
  const auto checked =
      static_cast<std::int32_t>(LONGFROMMR(WinSendDlgItemMsg(hwnd, kTlsBox, BM_QUERYCHECK, 0, 0)) == 1 ? 1 : 0);
  {
    StateLockGuard hold;
    if (ClientState.ProviderTls != checked) ClientState.SettingsChanged = 1;
    ClientState.ProviderTls = checked;
  }
  ShowNote(hwnd);
}

void PickIpv6(HWND hwnd) {
  const auto index = static_cast<LONG>(LONGFROMMR(WinSendDlgItemMsg(hwnd, kIpv6List, LM_QUERYSELECTION, 0, 0)));
  if (index < kIpv6Off || index > kIpv6Only) return;
  {
    StateLockGuard hold;
    if (ClientState.Ipv6Mode == index) return;
    ClientState.Ipv6Mode = index;
    ClientState.SettingsChanged = 1;
  }
  RefreshStatusPage();
}

MRESULT OnControl(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const USHORT id = SHORT1FROMMP(mp1);
  const USHORT code = SHORT2FROMMP(mp1);
  for (const TextField &f : kTextFields) {
    if (f.id != id) continue;
    if (code == EN_KILLFOCUS) TakeOverText(hwnd, f);
    return 0;
  }
  switch (id) {
    case kProviderList:
      if (code == CBN_EFCHANGE) PickProvider(hwnd);
      return 0;
    case kIpv6List:
      if (code == CBN_EFCHANGE) PickIpv6(hwnd);
      return 0;
    case kTlsBox: ClickTls(hwnd); return 0;
    default: return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

MRESULT ServicePageProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: InitPage(hwnd); return 0;
    case WM_CONTROL: return OnControl(hwnd, msg, mp1, mp2);
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case kBackButton: TurnPage(BKA_PREV); return 0;
        default: return WinDefDlgProc(hwnd, msg, mp1, mp2);
      }
    case WM_HELP: ShowHelpPanel(kServicePage); return 0;
    default: return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}
