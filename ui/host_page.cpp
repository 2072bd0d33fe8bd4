// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/host_page.h"

#include <cstring>

#include "platform/net/interfaces.h"
#include "platform/pm/pm_win.h"
#include "protocol/local_address.h"
#include "resources/resource_ids.h"
#include "state/client_state.h"
#include "ui/main_window.h"
#include "ui/page_common.h"

namespace {

/// Lists an interface when it is up and has an address.
void ListIfAnswering(HWND list, const char *name) {
  char address[kTextSize];
  // The address itself is not used; the query only tells whether the interface answers.
  if (QueryLocalAddress(address, name) == ResultOk)
    WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(name));
}

/// The names of the device table that answer, in their order, then the
/// machine's other interfaces that answer, so Linux interface names work too.
void FillDeviceList(HWND hwnd) {
  const HWND list = WinWindowFromID(hwnd, kDeviceList);
  for (const char *name : DeviceTable) ListIfAnswering(list, name);
  char names[kMaxInterfaces][kInterfaceNameSize];
  const int count = ListInterfaceNames(names, kMaxInterfaces);
  for (int i = 0; i < count; ++i) {
    // The table's names were already tried above, so a name found in both lists must not be tried,
    // and perhaps listed, a second time.
    bool in_table = false;
    for (const char *name : DeviceTable) in_table = in_table || std::strcmp(name, names[i]) == 0;
    if (!in_table) ListIfAnswering(list, names[i]);
  }
}

// The template's texts of the Proxy and NAT buttons, which describe our own
// service's two ports.
char own_service_labels_[2][kTextSize];

/// The Proxy and NAT buttons' texts: with a provider both ask its check-ip
/// page (the same page, whichever port the button names), so they say so.
/// A text is set only when it changes.
void ShowSourceLabels(HWND hwnd, bool provider) {
  constexpr USHORT kButtons[] = {kProxyButton, kNatButton};
  constexpr ULONG kProviderLabels[] = {kProviderProxyString, kProviderNatString};
  for (int i = 0; i < 2; ++i) {
    char wanted[kTextSize] = "";
    if (provider) {
      WinLoadString(ClientState.hab, ClientState.hmodResources, kProviderLabels[i], sizeof wanted, wanted);
    }
    if (wanted[0] == '\0') CopyText(wanted, own_service_labels_[i]);
    char shown[kTextSize];
    QueryItemText(hwnd, kButtons[i], shown, sizeof shown);
    if (std::strcmp(shown, wanted) != 0) WinSetDlgItemText(hwnd, kButtons[i], wanted);
  }
}

/// Shows IpSource, the three detected addresses and the source labels of
/// the service in use.
void Refresh(HWND hwnd) {
  USHORT source;
  bool provider;
  char proxy[kAddressSize], nat[kAddressSize], local[kAddressSize];
  {
    StateLockGuard hold;
    source = ClientState.IpSource;
    provider = ClientState.Provider[0] != '\0';
    CopyText(proxy, ClientState.ProxyAddress);
    CopyText(nat, ClientState.NatAddress);
    CopyText(local, ClientState.LocalAddress);
  }
  ShowSourceLabels(hwnd, provider);
  WinSendDlgItemMsg(hwnd, source, BM_SETCHECK, MPFROMSHORT(1), 0);
  ShowOutsideText(hwnd, kProxyField, proxy);
  ShowOutsideText(hwnd, kNatField, nat);
  ShowOutsideText(hwnd, kLocalField, local);
}

void InitPage(HWND hwnd) {
  QueryItemText(hwnd, kProxyButton, own_service_labels_[0], kTextSize);
  QueryItemText(hwnd, kNatButton, own_service_labels_[1], kTextSize);
  char device[kTextSize];
  std::int32_t daemon, interval_index;
  {
    StateLockGuard hold;
    CopyText(device, ClientState.Device);
    daemon = ClientState.Daemon;
    interval_index = ClientState.IntervalIndex;
  }
  WinSetWindowText(WinWindowFromID(hwnd, kDeviceList), device);
  WinSendDlgItemMsg(hwnd, kRepeatBox, BM_SETCHECK, MPFROMSHORT(daemon == 1 ? 1 : 0), 0);
  WinEnableWindow(WinWindowFromID(hwnd, kIntervalSpin), daemon == 1);
  WinSendDlgItemMsg(hwnd, kIntervalSpin, SPBM_SETARRAY, MPFROMP(IntervalTable), MPFROMLONG(kIntervalCount));
  WinSendDlgItemMsg(hwnd, kIntervalSpin, SPBM_SETCURRENTVALUE, MPFROMLONG(interval_index), 0);
  FillDeviceList(hwnd);
  {
    StateLockGuard hold;
    ClientState.hwndHostPage = hwnd;
  }
  Refresh(hwnd);
}

/// A source button: the source, its address as the one to register, and its
/// failed flag cleared so the next check asks it again.
void SelectSource(USHORT id) {
  {
    // The source and CurrentAddress change under one guard; otherwise another thread taking the
    // lock between them could pair the new source with the old address.
    StateLockGuard hold;
    ClientState.IpSource = id;
    if (id == IpSourceProxy) {
      CopyText(ClientState.CurrentAddress, ClientState.ProxyAddress);
      ClientState.ProxyFailed = 0;
    } else if (id == IpSourceNat) {
      CopyText(ClientState.CurrentAddress, ClientState.NatAddress);
      ClientState.NatFailed = 0;
    } else {
      CopyText(ClientState.CurrentAddress, ClientState.LocalAddress);
    }
  }
  // RefreshStatusPage takes the state lock itself and sends a message, so it is called after the
  // guard's scope has ended.
  RefreshStatusPage();
}

void PickDevice(HWND hwnd) {
  char device[kTextSize];
  QueryItemText(hwnd, kDeviceList, device, sizeof device);
  {
    StateLockGuard hold;
    CopyText(ClientState.Device, device);
  }
  const UpdateResult result = QueryLocalAddress(ClientState.LocalAddress, device);
  char local[kAddressSize];
  bool local_source;
  {
    StateLockGuard hold;
    CopyText(local, result == ResultOk ? ClientState.LocalAddress : NoAddress);
    local_source = ClientState.IpSource == IpSourceLocal;
    if (local_source) CopyText(ClientState.CurrentAddress, ClientState.LocalAddress);
  }
  ShowOutsideText(hwnd, kLocalField, local);
  if (local_source) RefreshStatusPage();
}

MRESULT OnControl(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const USHORT id = SHORT1FROMMP(mp1);
  const USHORT code = SHORT2FROMMP(mp1);
  switch (id) {
    case IpSourceProxy:
    case IpSourceNat:
    case IpSourceLocal: SelectSource(id); return 0;
    case kRepeatBox: {
      const auto checked =
          static_cast<std::int32_t>(LONGFROMMR(WinSendDlgItemMsg(hwnd, kRepeatBox, BM_QUERYCHECK, 0, 0)) == 1 ? 1 : 0);
      {
        StateLockGuard hold;
        ClientState.Daemon = checked;
      }
      WinEnableWindow(WinWindowFromID(hwnd, kIntervalSpin), checked == 1);
      return 0;
    }
    case kDeviceList:
      // Other notifications of the list are dropped; the device is read again only when the text
      // of its entry field changes.
      if (code == CBN_EFCHANGE) PickDevice(hwnd);
      return 0;
    case kIntervalSpin:
      // The interval is taken when the focus leaves the spin button, not at every step of it.
      if (code == SPBN_KILLFOCUS) {
        LONG index = 0;
        WinSendDlgItemMsg(hwnd, kIntervalSpin, SPBM_QUERYVALUE, MPFROMP(&index), MPFROM2SHORT(0, SPBQ_ALWAYSUPDATE));
        // IntervalIndex is a position in IntervalTable, so it must lie from 0 to kIntervalCount -
        // 1; any other value leaves the stored one as it was.
        if (index < 0 || index >= kIntervalCount) return 0;
        StateLockGuard hold;
        ClientState.IntervalIndex = index;
      }
      return 0;
    default: return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

MRESULT HostPageProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: InitPage(hwnd); return 0;
    case WM_USER: Refresh(hwnd); return 0;
    case WM_CONTROL: return OnControl(hwnd, msg, mp1, mp2);
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        // TurnPage also saves the settings, so leaving the page by either button stores the
        // choices made on it.
        case kNextButton: TurnPage(BKA_NEXT); return 0;
        case kBackButton: TurnPage(BKA_PREV); return 0;
        default: return WinDefDlgProc(hwnd, msg, mp1, mp2);
      }
    case WM_HELP: ShowHelpPanel(kHostPage); return 0;
    default: return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}
