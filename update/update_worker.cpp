#include "update/update_worker.h"

#include <cerrno>
#include <cstring>

#include "platform/base/clock.h"
#include "platform/net/closing.h"
#include "platform/pm/pm_win.h"
#include "protocol/local_address.h"
#include "protocol/update_request.h"
#include "protocol/visible_address.h"
#include "state/client_state.h"

namespace {

constexpr ULONG kPauseMs = 60000;

/// Posts WM_USER to a page; skipped while the page's handle is still 0.
void PostToPage(HWND ClientStateRecord::*page, LONG mp1, LONG mp2) {
  HWND hwnd;
  {
    StateLockGuard hold;
    hwnd = ClientState.*page;
  }
  if (hwnd != 0) WinPostMsg(hwnd, WM_USER, MPFROMLONG(mp1), MPFROMLONG(mp2));
}

/// A failure while the program is closing: the close cut the transaction
/// short, so it is no result. Nothing is reported or recorded for it, and the
/// settings the close saves are those of the last finished check.
bool CutShort(UpdateResult result) { return result < 0 && net::Closing(); }

/// Posts a result to the Status page, or keeps it for the page to log when it
/// is created: a result reached while the window is still being built (a
/// failure at start-up, typically) is reported all the same. error_number is
/// the errno that the failing call of a local failure left on this thread, for
/// the line's error text; a status the service answered carries none.
void PostResult(UpdateResult result, int error_number) {
  if (result >= 0) error_number = 0;
  HWND hwnd;
  {
    StateLockGuard hold;
    hwnd = ClientState.hwndStatusPage;
    if (hwnd == 0) {
      // Full: the oldest result makes room, so the latest ones are kept.
      if (ClientState.HeldResultCount == kHeldResultCount) {
        for (int i = 1; i < kHeldResultCount; ++i) {
          ClientState.HeldResults[i - 1] = ClientState.HeldResults[i];
          ClientState.HeldErrorNumbers[i - 1] = ClientState.HeldErrorNumbers[i];
        }
        --ClientState.HeldResultCount;
      }
      ClientState.HeldResults[ClientState.HeldResultCount] = result;
      ClientState.HeldErrorNumbers[ClientState.HeldResultCount] = error_number;
      ++ClientState.HeldResultCount;
      return;
    }
  }
  WinPostMsg(hwnd, WM_USER, MPFROM2SHORT(1, static_cast<USHORT>(error_number)), MPFROMLONG(result));
}

/// Copies the address of the selected source into CurrentAddress.
/// REQUIRES: StateLock held.
void CopySelectedAddress() {
  const char *source = ClientState.LocalAddress;
  if (ClientState.IpSource == IpSourceProxy) source = ClientState.ProxyAddress;
  if (ClientState.IpSource == IpSourceNat) source = ClientState.NatAddress;
  CopyText(ClientState.CurrentAddress, source);
}

/// The local query of the interface named by Device, from a copy of the name.
UpdateResult QueryDeviceAddress() {
  char device[kTextSize];
  {
    StateLockGuard hold;
    CopyText(device, ClientState.Device);
  }
  return QueryLocalAddress(ClientState.LocalAddress, device);
}

/// A failed query of the selected source stops background updating and is
/// reported; a failed query of another source changes nothing. False when the
/// close cut the query short: the check then ends at once.
bool ReportIfSelected(UpdateResult result, int error_number, USHORT source) {
  if (result == ResultOk) return true;
  if (CutShort(result)) return false;
  bool selected;
  {
    StateLockGuard hold;
    selected = ClientState.IpSource == source;
    if (selected) ClientState.LastUpdate = 0;
  }
  if (selected) PostResult(result, error_number);
  return true;
}

}  // namespace

void UpdateWorkerStart() {
  const UpdateResult proxy = QueryVisibleAddress(ClientState.ProxyAddress, kProxyPort);
  {
    StateLockGuard hold;
    ClientState.ProxyFailed = proxy != ResultOk;
  }
  const UpdateResult nat = QueryVisibleAddress(ClientState.NatAddress, kNatPort);
  {
    StateLockGuard hold;
    ClientState.NatFailed = nat != ResultOk;
  }
  QueryDeviceAddress();
  // Queries cut short by the close found nothing out: no source is replaced.
  if (CutShort(proxy) || CutShort(nat)) return;

  {
    // Fall back from a service source that did not answer; the local source
    // is never replaced.
    StateLockGuard hold;
    if (ClientState.ProxyFailed && ClientState.IpSource == IpSourceProxy)
      ClientState.IpSource = ClientState.NatFailed ? IpSourceLocal : IpSourceNat;
    if (ClientState.NatFailed && ClientState.IpSource == IpSourceNat)
      ClientState.IpSource = ClientState.ProxyFailed ? IpSourceLocal : IpSourceProxy;
  }
  PostToPage(&ClientStateRecord::hwndHostPage, 0, 0);

  {
    StateLockGuard hold;
    CopySelectedAddress();
  }
  PostToPage(&ClientStateRecord::hwndStatusPage, 0, 0);

  // A name updated in an earlier run gets its first check at once: the first
  // pass of the loop finds the interval already passed.
  StateLockGuard hold;
  // In unsigned arithmetic, as the elapsed time is taken: a stored value near
  // the low end wraps instead of overflowing.
  if (ClientState.LastUpdate != 0)
    ClientState.LastUpdate = static_cast<std::int32_t>(static_cast<std::uint32_t>(ClientState.LastUpdate) -
                                                       IntervalSeconds(ClientState.IntervalIndex));
}

void UpdateWorkerWakeUp() {
  bool daemon;
  std::int32_t last_update;
  std::uint32_t interval;
  {
    StateLockGuard hold;
    daemon = ClientState.Daemon != 0;
    last_update = ClientState.LastUpdate;
    interval = IntervalSeconds(ClientState.IntervalIndex);
  }
  if (!daemon || last_update == 0) return;
  ULONG now = 0;
  if (DosQuerySysInfo(QSV_TIME_LOW, QSV_TIME_LOW, &now, sizeof now) != NO_ERROR) return;
  // Unsigned, so a clock set back before LastUpdate counts as a long time.
  if (now - static_cast<ULONG>(last_update) < interval) return;

  // Port 80, port 8245, local: always in this order, each whatever the one
  // before it gave. A source that failed at start is asked again only once it
  // is selected.
  bool ask;
  {
    StateLockGuard hold;
    ask = !ClientState.NatFailed || ClientState.IpSource == IpSourceNat;
  }
  if (ask) {
    const UpdateResult nat = QueryVisibleAddress(ClientState.NatAddress, kNatPort);
    if (!ReportIfSelected(nat, errno, IpSourceNat)) return;
  }
  {
    StateLockGuard hold;
    ask = !ClientState.ProxyFailed || ClientState.IpSource == IpSourceProxy;
  }
  if (ask) {
    const UpdateResult proxy = QueryVisibleAddress(ClientState.ProxyAddress, kProxyPort);
    if (!ReportIfSelected(proxy, errno, IpSourceProxy)) return;
  }
  const UpdateResult local = QueryDeviceAddress();
  if (!ReportIfSelected(local, errno, IpSourceLocal)) return;

  {
    StateLockGuard hold;
    if (ClientState.LastUpdate == 0) return;  // the selected source failed
  }
  PostToPage(&ClientStateRecord::hwndHostPage, 0, 0);

  char name[kNameSize];
  bool send;
  bool group;
  int port;
  {
    StateLockGuard hold;
    CopySelectedAddress();
    FormName(name);
    if (std::strcmp(ClientState.CurrentAddress, ClientState.LastIP) != 0) ClientState.SettingsChanged = 1;
    send = ClientState.SettingsChanged != 0;
    group = ClientState.GroupMode != 0;
    port = ClientState.IpSource == IpSourceProxy ? kProxyPort : kNatPort;
  }
  UpdateResult result = group ? StatusGroupAlreadySet : StatusAlreadySet;
  int error_number = 0;
  if (send) {
    result = SendUpdate(name, port);
    error_number = errno;
  }
  if (CutShort(result)) return;
  {
    StateLockGuard hold;
    ClientState.SettingsChanged = 0;
  }
  PostResult(result, error_number);

  StateLockGuard hold;
  if (IsUpdateSuccess(result)) {
    CopyText(ClientState.LastIP, ClientState.CurrentAddress);
    ClientState.LastUpdate = static_cast<std::int32_t>(now);
  } else {
    ClientState.LastUpdate = 0;
  }
}

void UpdateWorker(ULONG /*param*/) {
  UpdateWorkerStart();
  for (;;) {
    UpdateWorkerWakeUp();
    DosSleep(kPauseMs);
  }
}
