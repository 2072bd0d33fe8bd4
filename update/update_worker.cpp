#include "update/update_worker.h"

#include <cerrno>
#include <cstring>

#include "platform/base/clock.h"
#include "platform/net/closing.h"
#include "platform/net/net.h"
#include "platform/pm/pm_win.h"
#include "protocol/local_address.h"
#include "protocol/protocol_in_use.h"
#include "state/client_state.h"
#include "update/network_news.h"
#include "update/retry_schedule.h"

namespace {

constexpr ULONG kPauseMs = 60000;
/// The least time between two checks that the network's news asks for.
constexpr std::uint32_t kNewsSpacingSeconds = 60;

// What the worker remembers between wake-ups; the worker's thread only.
struct WorkerMemory {
  bool start_pending = false;         // neither service query has answered yet
  RetrySchedule start;                // the start-up queries' next try
  RetrySchedule check;                // the check's next try after a passing fault
  bool news_waiting = false;          // news not yet answered by a check
  bool news_checked = false;          // a check for news has run ...
  std::uint32_t news_check_time = 0;  // ... at this time
};
WorkerMemory memory_;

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
bool CutShort(UpdateResult result) { return IsOwnFailure(result) && net::Closing(); }

/// Posts a result to the Status page, or keeps it for the page to log when it
/// is created: a result reached while the window is still being built (a
/// failure at start-up, typically) is reported all the same. error_number is
/// the errno that the failing call of a local failure left on this thread, for
/// the line's error text; a status the service answered carries none.
/// retry_minutes is the pause before the next try of a retried result, 0 for
/// the others.
void PostResult(UpdateResult result, int error_number, int retry_minutes = 0) {
  if (!IsOwnFailure(result)) error_number = 0;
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
          ClientState.HeldRetryMinutes[i - 1] = ClientState.HeldRetryMinutes[i];
        }
        --ClientState.HeldResultCount;
      }
      ClientState.HeldResults[ClientState.HeldResultCount] = result;
      ClientState.HeldErrorNumbers[ClientState.HeldResultCount] = error_number;
      ClientState.HeldRetryMinutes[ClientState.HeldResultCount] = retry_minutes;
      ++ClientState.HeldResultCount;
      return;
    }
  }
  const USHORT form = retry_minutes > 0 ? kStatusRetriedResult : kStatusResult;
  WinPostMsg(hwnd, WM_USER, MPFROM2SHORT(form, static_cast<USHORT>(error_number)), static_cast<MPARAM>(result));
  if (retry_minutes > 0) WinPostMsg(hwnd, WM_USER, MPFROM2SHORT(kStatusNextTry, 0), MPFROMLONG(retry_minutes));
}

/// The clock's reading into *now; false when it cannot be read.
bool ReadClock(ULONG *now) { return DosQuerySysInfo(QSV_TIME_LOW, QSV_TIME_LOW, now, sizeof *now) == NO_ERROR; }

/// A failed check: with Retry on, a passing fault is tried again after its
/// pause and keeps LastUpdate; everything else stops background updating.
/// REQUIRES: result is not a success.
void EndFailedCheck(UpdateResult result, int error_number, bool retry, std::uint32_t now, std::uint32_t interval) {
  if (retry && IsPassingFault(result)) {
    NoteFault(&memory_.check, now, interval, LeastRetrySeconds(result));
    PostResult(result, error_number, RetryMinutes(memory_.check));
    return;
  }
  memory_.check = RetrySchedule{};
  {
    StateLockGuard hold;
    ClientState.LastUpdate = 0;
  }
  PostResult(result, error_number);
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

/// What a query of a check left: whether the check goes on.
enum class QueryVerdict { kGoOn, kSelectedFailed, kCutShort };

/// A failed query of the selected source ends the check and is reported (see
/// EndFailedCheck), the queries after it still running; a failed query of
/// another source changes nothing. A query the close cut short ends the
/// check at once, unreported.
QueryVerdict ReportIfSelected(UpdateResult result, int error_number, USHORT source, bool retry, std::uint32_t now,
                              std::uint32_t interval) {
  if (result == ResultOk) return QueryVerdict::kGoOn;
  if (CutShort(result)) return QueryVerdict::kCutShort;
  bool selected;
  {
    StateLockGuard hold;
    selected = ClientState.IpSource == source;
  }
  if (!selected) return QueryVerdict::kGoOn;
  EndFailedCheck(result, error_number, retry, now, interval);
  return QueryVerdict::kSelectedFailed;
}

/// A check's query of one update service's view of the address, with its
/// verdict. A service that failed at start is asked again only once it is the
/// selected source; until then it is skipped (kGoOn).
QueryVerdict AskServiceInUse(const std::int32_t &failed_at_start, char *address, USHORT source, int port, bool retry,
                             std::uint32_t now, std::uint32_t interval) {
  bool ask;
  {
    StateLockGuard hold;
    ask = !failed_at_start || ClientState.IpSource == source;
  }
  if (!ask) return QueryVerdict::kGoOn;
  const UpdateResult result = QueryAddressInUse(address, port);
  return ReportIfSelected(result, errno, source, retry, now, interval);
}

enum class StartVerdict { kAnswered, kNetworkDown, kCutShort };

/// The start-up queries: port 8245, port 80, the interface. With retry on and
/// both service queries failed, the network is down rather than a port
/// blocked: no source is switched, so they are asked again. Otherwise a
/// service source that did not answer falls back to one that did (the local
/// source is never replaced) and the pages are told. Queries cut short by the
/// close found nothing out: nothing is replaced or told.
StartVerdict AskStartQueries(bool retry) {
  const UpdateResult proxy = QueryAddressInUse(ClientState.ProxyAddress, kProxyPort);
  {
    StateLockGuard hold;
    ClientState.ProxyFailed = proxy != ResultOk;
  }
  const UpdateResult nat = QueryAddressInUse(ClientState.NatAddress, kNatPort);
  {
    StateLockGuard hold;
    ClientState.NatFailed = nat != ResultOk;
  }
  QueryDeviceAddress();
  if (CutShort(proxy) || CutShort(nat)) return StartVerdict::kCutShort;

  const bool network_down = retry && IsPassingFault(proxy) && IsPassingFault(nat);
  if (!network_down) {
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
  return network_down ? StartVerdict::kNetworkDown : StartVerdict::kAnswered;
}

/// True when the address of Device differs from LocalAddress: for the local
/// source, news that the check must not wait for.
bool DeviceAddressChanged() {
  char device[kTextSize];
  char registered[kAddressSize];
  {
    StateLockGuard hold;
    if (ClientState.IpSource != IpSourceLocal) return false;
    CopyText(device, ClientState.Device);
    CopyText(registered, ClientState.LocalAddress);
  }
  char now_there[kAddressSize];
  QueryLocalAddress(now_there, device);
  return std::strcmp(now_there, registered) != 0;
}

/// Whether news asks for a check at now: news not yet answered, and no check
/// for news within the spacing (the local source's own address excepted).
/// News that must wait is kept for a later wake-up.
bool NewsAsksForCheck(bool news, std::uint32_t now) {
  if (news) memory_.news_waiting = true;
  if (!memory_.news_waiting) return false;
  if (!memory_.news_checked || now - memory_.news_check_time >= kNewsSpacingSeconds) return true;
  return DeviceAddressChanged();
}

/// Notes that a check for news runs at now.
void NoteNewsCheck(std::uint32_t now) {
  memory_.news_waiting = false;
  memory_.news_checked = true;
  memory_.news_check_time = now;
}

/// The start-up queries again, when they are due: at their retry time, or at
/// once for news.
void RetryStartQueries(bool news_due, std::uint32_t now, std::uint32_t interval) {
  if (!RetryDue(memory_.start, now) && !news_due) return;
  switch (AskStartQueries(true)) {
    case StartVerdict::kAnswered:
      memory_.start_pending = false;
      memory_.start = RetrySchedule{};
      return;
    case StartVerdict::kNetworkDown: NoteFault(&memory_.start, now, interval); return;
    case StartVerdict::kCutShort: return;
  }
}

void WakeUp(bool news);

}  // namespace

void ResetUpdateWorkerForTesting() { memory_ = WorkerMemory{}; }

void UpdateWorkerWakeUp() { WakeUp(false); }

void UpdateWorkerNews() {
  TakeNetworkNews();
  WakeUp(true);
}

void UpdateWorkerStart() {
  net::ResolutionScope check;  // the start-up queries resolve the service once
  memory_ = WorkerMemory{};
  bool retry;
  std::uint32_t interval;
  {
    StateLockGuard hold;
    retry = ClientState.Retry != 0;
    interval = IntervalSeconds(ClientState.IntervalIndex);
  }
  const StartVerdict verdict = AskStartQueries(retry);
  if (verdict == StartVerdict::kCutShort) return;
  if (verdict == StartVerdict::kNetworkDown) {
    ULONG now = 0;
    ReadClock(&now);
    memory_.start_pending = true;
    NoteFault(&memory_.start, now, interval);
  }

  // A name updated in an earlier run gets its first check at once: the first
  // pass of the loop finds the interval already passed.
  StateLockGuard hold;
  // In unsigned arithmetic, as the elapsed time is taken: a stored value near
  // the low end wraps instead of overflowing.
  if (ClientState.LastUpdate != 0)
    ClientState.LastUpdate = static_cast<std::int32_t>(static_cast<std::uint32_t>(ClientState.LastUpdate) -
                                                       IntervalSeconds(ClientState.IntervalIndex));
}

namespace {

void WakeUp(bool news) {
  // One wake-up's queries and update resolve the service once; the next
  // wake-up resolves anew.
  net::ResolutionScope check;
  bool daemon;
  bool retry;
  std::int32_t last_update;
  std::uint32_t interval;
  {
    StateLockGuard hold;
    daemon = ClientState.Daemon != 0;
    retry = ClientState.Retry != 0;
    last_update = ClientState.LastUpdate;
    interval = IntervalSeconds(ClientState.IntervalIndex);
  }
  // With Retry off the worker keeps the minute's rhythm and the interval
  // alone, as a person watching the window knows it: news asks for nothing.
  if (!retry) news = false;
  const bool start_waits = retry && memory_.start_pending;
  const bool running = daemon && last_update != 0;
  if (!running) {
    // Stopped or off: no check to try again, and news asks for none.
    memory_.check = RetrySchedule{};
    memory_.news_waiting = false;
    if (!start_waits) return;
  }
  ULONG now = 0;
  if (!ReadClock(&now)) return;
  // One piece of news serves the start-up queries and the check alike.
  const bool news_due = NewsAsksForCheck(news, now);
  if (news_due) NoteNewsCheck(now);
  if (start_waits) RetryStartQueries(news_due, now, interval);
  if (!running) return;
  const bool retrying = retry && memory_.check.faults > 0;
  // Unsigned, so a clock set back before LastUpdate counts as a long time.
  const bool interval_passed = now - static_cast<ULONG>(last_update) >= interval;
  if (!news_due && !(retrying ? RetryDue(memory_.check, now) : interval_passed)) return;
  memory_.news_waiting = false;

  // Port 80, port 8245, local: always in this order, each whatever the one
  // before it gave. A source that failed at start is asked again only once it
  // is selected.
  bool failed = false;
  // True when the check goes on after a query's verdict.
  const auto goes_on = [&failed](QueryVerdict verdict) {
    failed |= verdict == QueryVerdict::kSelectedFailed;
    return verdict != QueryVerdict::kCutShort;
  };
  QueryVerdict verdict =
      AskServiceInUse(ClientState.NatFailed, ClientState.NatAddress, IpSourceNat, kNatPort, retry, now, interval);
  if (!goes_on(verdict)) return;
  verdict = AskServiceInUse(ClientState.ProxyFailed, ClientState.ProxyAddress, IpSourceProxy, kProxyPort, retry, now,
                            interval);
  if (!goes_on(verdict)) return;
  const UpdateResult local = QueryDeviceAddress();
  verdict = ReportIfSelected(local, errno, IpSourceLocal, retry, now, interval);
  if (!goes_on(verdict)) return;

  {
    StateLockGuard hold;
    if (failed || ClientState.LastUpdate == 0) return;  // the selected source failed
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
    result = SendUpdateInUse(name, port, false);
    error_number = errno;
  }
  if (CutShort(result)) return;
  {
    StateLockGuard hold;
    ClientState.SettingsChanged = 0;
  }
  if (!IsUpdateSuccess(result)) {
    EndFailedCheck(result, error_number, retry, now, interval);
    return;
  }
  memory_.check = RetrySchedule{};
  {
    StateLockGuard hold;
    CopyText(ClientState.LastIP, ClientState.CurrentAddress);
    ClientState.LastUpdate = static_cast<std::int32_t>(now);
  }
  // Posted once the state holds the outcome: a close that follows the
  // result's line at once saves what the line says.
  PostResult(result, error_number);
}

}  // namespace

void UpdateWorker(ULONG /*param*/) {
  bool retry;
  {
    StateLockGuard hold;
    retry = ClientState.Retry != 0;
  }
  // Retry is read once from the profile: without it no news is weighed, so
  // the kernel's watch is not started at all.
  if (retry) StartNetworkNews();
  UpdateWorkerStart();
  bool news = false;
  for (;;) {
    WakeUp(news);
    news = PauseUntilNews(kPauseMs);
  }
}
