// SPDX-License-Identifier: GPL-2.0-or-later
#include "update/update_worker.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/base/clock.h"
#include "platform/base/diagnose.h"
#include "platform/base/escape_controls.h"
#include "platform/base/journal_stream.h"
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
  bool start_pending = false;          // neither service query has answered yet
  RetrySchedule start;                 // the start-up queries' next try
  bool first_check_at_once = false;    // no check since the start, which found ...
  std::int32_t stored_update = 0;      // ... this LastUpdate stored by an earlier run
  bool news_waiting = false;           // news not yet answered by a check
  bool news_checked = false;           // a check for news has run ...
  std::uint32_t news_check_time = 0;   // ... at this time
  bool news_updated = false;           // a check for news has sent an update ...
  std::uint32_t news_update_time = 0;  // ... at this time
};
WorkerMemory memory_;

// The check's next try after a passing fault: the worker's, and the Status
// page's when a manual update meets one. Guarded by StateLock.
RetrySchedule check_retry_;

/// A check as one wake-up runs it: what it found in the state, and its time.
struct CheckRun {
  bool retry;                          // Retry on
  std::int32_t last_update;            // LastUpdate as the wake-up found it
  std::uint32_t interval;              // the interval in seconds
  std::uint32_t now = 0;               // the check's time
  bool news_due = false;               // news asked for the check
  std::int32_t ipv6_mode = kIpv6Off;   // what the check asks of the AAAA record (Ipv6ModeInUse)
  UpdateResult ipv6_fault = ResultOk;  // with IPv6=Y, why the AAAA record's address was not found
};

/// Posts WM_USER to a page; skipped while the page's handle is still 0.
void PostToPage(HWND ClientStateRecord::*page, LONG mp1, LONG mp2) {
  const HWND hwnd = ReadState(page);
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
/// the others; goes_on marks a failure that stops nothing although no retry
/// is scheduled for it (the AAAA record's fault beside a good A record).
void PostResult(UpdateResult result, int error_number, int retry_minutes = 0, bool goes_on = false) {
  if (!IsOwnFailure(result)) error_number = 0;
  const HeldResult posted{result, error_number, retry_minutes, goes_on};
  HWND hwnd;
  {
    StateLockGuard hold;
    hwnd = ClientState.hwndStatusPage;
    if (hwnd == 0) {
      // Full: the oldest result makes room, so the latest ones are kept.
      if (ClientState.HeldResultCount == kHeldResultCount) {
        std::copy(ClientState.HeldResults + 1, ClientState.HeldResults + kHeldResultCount, ClientState.HeldResults);
        --ClientState.HeldResultCount;
      }
      ClientState.HeldResults[ClientState.HeldResultCount++] = posted;
      return;
    }
  }
  PostWorkerResult(hwnd, posted);
}

/// The clock's reading into *now; false when it cannot be read.
bool ReadClock(ULONG *now) { return DosQuerySysInfo(QSV_TIME_LOW, QSV_TIME_LOW, now, sizeof *now) == NO_ERROR; }

/// A failed check: with Retry on, a passing fault is tried again after its
/// pause and keeps LastUpdate; everything else stops background updating.
/// REQUIRES: result is not a success.
void EndFailedCheck(UpdateResult result, int error_number, const CheckRun &run) {
  if (run.retry && IsPassingFault(result)) {
    int minutes;
    {
      StateLockGuard hold;
      NoteFault(&check_retry_, run.now, run.interval, LeastRetrySeconds(result));
      minutes = RetryMinutes(check_retry_);
    }
    PostResult(result, error_number, minutes);
    return;
  }
  {
    StateLockGuard hold;
    check_retry_ = RetrySchedule{};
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
QueryVerdict ReportIfSelected(UpdateResult result, int error_number, USHORT source, const CheckRun &run) {
  if (result == ResultOk) return QueryVerdict::kGoOn;
  if (CutShort(result)) return QueryVerdict::kCutShort;
  // With IPv6=only the IPv4 address is not sent: its query decides nothing.
  if (run.ipv6_mode == kIpv6Only) return QueryVerdict::kGoOn;
  if (ReadState(&ClientStateRecord::IpSource) != source) return QueryVerdict::kGoOn;
  EndFailedCheck(result, error_number, run);
  return QueryVerdict::kSelectedFailed;
}

/// A check's query of one update service's view of the address, with its
/// verdict. A service that failed at start is asked again only once it is the
/// selected source; until then it is skipped (kGoOn).
QueryVerdict AskServiceInUse(const std::int32_t &failed_at_start, char *address, USHORT source, int port,
                             const CheckRun &run) {
  bool ask;
  {
    StateLockGuard hold;
    ask = !failed_at_start || ClientState.IpSource == source;
  }
  if (!ask) return QueryVerdict::kGoOn;
  const UpdateResult result = QueryAddressInUse(address, port);
  return ReportIfSelected(result, errno, source, run);
}

enum class StartVerdict { kAnswered, kNetworkDown, kCutShort };

/// Says on standard error (journal priority warning) that a query at start
/// failed, with the error text of its failing call; what it was.
void SayStartFault(const char *what, int error_number) {
  DiagnoseAt(kPriorityWarning, "at start, %s gave no address (%s)", what,
             error_number != 0 ? std::strerror(error_number) : "no address in the answer");
}

/// The start-up queries: port 8245, port 80, the interface. With retry on and
/// both service queries failed, the network is down rather than a port
/// blocked: no source is switched, so they are asked again. Otherwise a
/// service source that did not answer falls back to one that did (the local
/// source is never replaced) and the pages are told. Queries cut short by the
/// close found nothing out: nothing is replaced or told. say_faults: the
/// failed queries are said on standard error (the service's, and the
/// interface's when it is the source), as the logbook does not tell them.
StartVerdict AskStartQueries(bool retry, bool say_faults = false) {
  const UpdateResult proxy = QueryAddressInUse(ClientState.ProxyAddress, kProxyPort);
  const int proxy_error = errno;
  {
    StateLockGuard hold;
    ClientState.ProxyFailed = proxy != ResultOk;
  }
  const UpdateResult nat = QueryAddressInUse(ClientState.NatAddress, kNatPort);
  const int nat_error = errno;
  {
    StateLockGuard hold;
    ClientState.NatFailed = nat != ResultOk;
  }
  const UpdateResult local = QueryDeviceAddress();
  const int local_error = errno;
  // The AAAA record's address, for a manual update before the first check.
  const std::int32_t ipv6_mode = Ipv6ModeInUse();
  if (ipv6_mode != kIpv6Off) QueryAddress6InUse();
  if (CutShort(proxy) || CutShort(nat)) return StartVerdict::kCutShort;
  if (say_faults && !ProviderInUse()) {
    if (proxy != ResultOk) SayStartFault("port 8245 of the update service", proxy_error);
    if (nat != ResultOk) SayStartFault("port 80 of the update service", nat_error);
  }

  const bool network_down = retry && IsPassingFault(proxy) && IsPassingFault(nat);
  // With IPv6=only the IPv4 answers say nothing of the source's IPv6 view:
  // the source stays.
  if (!network_down && ipv6_mode != kIpv6Only) {
    StateLockGuard hold;
    if (ClientState.ProxyFailed && ClientState.IpSource == IpSourceProxy)
      ClientState.IpSource = ClientState.NatFailed ? IpSourceLocal : IpSourceNat;
    if (ClientState.NatFailed && ClientState.IpSource == IpSourceNat)
      ClientState.IpSource = ClientState.ProxyFailed ? IpSourceLocal : IpSourceProxy;
  }
  PostToPage(&ClientStateRecord::hwndHostPage, 0, 0);

  bool local_selected;
  char device[kTextSize];
  {
    StateLockGuard hold;
    CopySelectedAddress();
    local_selected = ClientState.IpSource == IpSourceLocal;
    CopyText(device, ClientState.Device);
  }
  if (say_faults && local_selected && local != ResultOk) {
    // The name comes from the profile: shown with its controls escaped.
    char shown[kEscapeGrowth * kTextSize + 1];
    EscapeControls(std::string_view(device, std::strlen(device)), shown, sizeof shown);
    char what[sizeof shown + 16];
    std::snprintf(what, sizeof what, "interface %s", shown);
    SayStartFault(what, local_error);
  }
  PostToPage(&ClientStateRecord::hwndStatusPage, 0, 0);
  return network_down ? StartVerdict::kNetworkDown : StartVerdict::kAnswered;
}

/// True when the address of Device differs from LocalAddress: for the local
/// source, news that need not wait for the spacing (NewsAsksForCheck).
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
  if (std::strcmp(now_there, registered) != 0) return true;
  if (Ipv6ModeInUse() == kIpv6Off) return false;
  char registered6[kAddress6Size];
  {
    StateLockGuard hold;
    CopyText(registered6, ClientState.LocalAddress6);
  }
  char now_there6[kAddress6Size];
  PeekLocalAddress6(now_there6);
  return std::strcmp(now_there6, registered6) != 0;
}

/// Whether news asks for a check at now: news not yet answered, and no check
/// for news within the spacing. A changed address of Device, for the local
/// source, is checked within the spacing too, unless news has sent an update
/// within it already: however the address flaps, news makes at most one update
/// a spacing, and the check that ends the wait takes the newest address. News
/// that must wait is kept for a later wake-up.
bool NewsAsksForCheck(bool news, std::uint32_t now) {
  if (news) memory_.news_waiting = true;
  if (!memory_.news_waiting) return false;
  if (!memory_.news_checked || now - memory_.news_check_time >= kNewsSpacingSeconds) return true;
  if (memory_.news_updated && now - memory_.news_update_time < kNewsSpacingSeconds) return false;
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

/// Whether the first check since the start is due at once: a name updated in
/// an earlier run is checked right after the start-up queries, as long as
/// LastUpdate still holds the time that run stored.
bool FirstCheckAtOnce(std::int32_t last_update) {
  return memory_.first_check_at_once && last_update == memory_.stored_update;
}

/// The pause after a wake-up with Retry on, in milliseconds: the minute, or
/// less when a retry or news that waited for the spacing is due sooner (but a
/// second at least).
ULONG PauseWithRetryMs() {
  ULONG now = 0;
  if (!ReadClock(&now)) return kPauseMs;
  std::uint32_t seconds = kPauseMs / 1000;
  const auto sooner = [&seconds](std::uint32_t wait) {
    if (wait < seconds) seconds = wait;
  };
  {
    StateLockGuard hold;
    if (check_retry_.faults > 0) sooner(RetryWait(check_retry_, now));
  }
  if (memory_.start_pending) sooner(RetryWait(memory_.start, now));
  if (memory_.news_waiting && memory_.news_checked) {
    const std::uint32_t since = now - memory_.news_check_time;
    sooner(since >= kNewsSpacingSeconds ? 0 : kNewsSpacingSeconds - since);
  }
  return (seconds > 0 ? seconds : 1) * 1000;
}

void WakeUp(bool news);

}  // namespace

void ResetUpdateWorkerForTesting() {
  memory_ = WorkerMemory{};
  StateLockGuard hold;
  check_retry_ = RetrySchedule{};
}

int RetryAfterManualUpdate(bool passing_fault, std::uint32_t now, std::uint32_t least_seconds) {
  StateLockGuard hold;
  if (!passing_fault) {
    check_retry_ = RetrySchedule{};
    return 0;
  }
  NoteFault(&check_retry_, now, IntervalSeconds(ClientState.IntervalIndex), least_seconds);
  return RetryMinutes(check_retry_);
}

void PostWorkerResult(HWND status_page, const HeldResult &result) {
  // A failure that stops nothing is posted as a retried one: the page then
  // does not say that background updating stops.
  const USHORT form = result.retry_minutes > 0 || result.goes_on ? kStatusRetriedResult : kStatusResult;
  WinPostMsg(status_page, WM_USER, MPFROM2SHORT(form, static_cast<USHORT>(result.error_number)),
             static_cast<MPARAM>(result.result));
  if (result.retry_minutes > 0)
    WinPostMsg(status_page, WM_USER, MPFROM2SHORT(kStatusNextTry, 0), MPFROMLONG(result.retry_minutes));
}

void UpdateWorkerWakeUp() { WakeUp(false); }

void UpdateWorkerNews() {
  TakeNetworkNews();
  WakeUp(true);
}

void UpdateWorkerStart() {
  net::ResolutionScope check;  // the start-up queries resolve the service once
  memory_ = WorkerMemory{};
  {
    StateLockGuard hold;
    check_retry_ = RetrySchedule{};
  }
  bool retry;
  std::uint32_t interval;
  {
    StateLockGuard hold;
    retry = ClientState.Retry != 0;
    interval = IntervalSeconds(ClientState.IntervalIndex);
  }
  SayIpv6NotTaken();
  const StartVerdict verdict = AskStartQueries(retry, true);
  if (verdict == StartVerdict::kCutShort) return;
  if (verdict == StartVerdict::kNetworkDown) {
    ULONG now = 0;
    ReadClock(&now);
    memory_.start_pending = true;
    NoteFault(&memory_.start, now, interval);
  }

  // A name updated in an earlier run gets its first check at once. LastUpdate
  // itself keeps the stored time: moved back, it would be saved moved back
  // by a close before a check succeeds, and each start in an outage would
  // lose one more interval.
  StateLockGuard hold;
  memory_.stored_update = ClientState.LastUpdate;
  memory_.first_check_at_once = ClientState.LastUpdate != 0;
}

namespace {

/// Whether a check is due at this wake-up, with its time in run->now:
/// background updating running (or a manual update's passing fault waiting
/// for its retry), and the interval passed, the retry due or news asking for
/// it. On the way the start-up queries are asked again when their retry is
/// due.
bool CheckDue(bool daemon, bool retrying, bool news, CheckRun *run) {
  // What the provider's page saw before the news is no answer for a check after it.
  if (news) ForgetCheckIpAnswer();
  const bool start_waits = run->retry && memory_.start_pending;
  // A manual update's passing fault is tried again also before the first
  // success, when LastUpdate is still 0.
  const bool running = daemon && (run->last_update != 0 || retrying);
  if (!running) {
    // Stopped or off: no check to try again, and news asks for none.
    {
      StateLockGuard hold;
      check_retry_ = RetrySchedule{};
    }
    memory_.news_waiting = false;
    if (!start_waits) return false;
  }
  ULONG now = 0;
  if (!ReadClock(&now)) return false;
  run->now = now;
  // One piece of news serves the start-up queries and the check alike.
  run->news_due = NewsAsksForCheck(news, now);
  if (run->news_due) NoteNewsCheck(now);
  if (start_waits) RetryStartQueries(run->news_due, now, run->interval);
  if (!running) return false;
  bool due;
  {
    StateLockGuard hold;
    // Unsigned, so a clock set back before LastUpdate counts as a long time.
    due = retrying ? RetryDue(check_retry_, now)
                   : now - static_cast<ULONG>(run->last_update) >= run->interval || FirstCheckAtOnce(run->last_update);
  }
  if (!run->news_due && !due) return false;
  memory_.news_waiting = false;
  memory_.first_check_at_once = false;
  return true;
}

/// The check's queries: port 80, port 8245, local, always in this order, each
/// whatever the one before it gave, then the IPv6 address of the selected
/// source when the AAAA record is in use. A source that failed at start is
/// asked again only once it is selected. True when the check goes on to the
/// update: the selected source answered, and no manual update that failed
/// meanwhile stopped background updating. With IPv6=only a failed IPv6 query
/// ends the check; with IPv6=Y it is noted in run->ipv6_fault and the
/// check goes on with the IPv4 address.
bool AskSources(CheckRun *run_state) {
  const CheckRun &run = *run_state;
  bool failed = false;
  // True when the check goes on after a query's verdict.
  const auto goes_on = [&failed](QueryVerdict verdict) {
    failed |= verdict == QueryVerdict::kSelectedFailed;
    return verdict != QueryVerdict::kCutShort;
  };
  if (!goes_on(AskServiceInUse(ClientState.NatFailed, ClientState.NatAddress, IpSourceNat, kNatPort, run)))
    return false;
  if (!goes_on(AskServiceInUse(ClientState.ProxyFailed, ClientState.ProxyAddress, IpSourceProxy, kProxyPort, run)))
    return false;
  const UpdateResult local = QueryDeviceAddress();
  if (!goes_on(ReportIfSelected(local, errno, IpSourceLocal, run))) return false;
  if (!failed && run.ipv6_mode != kIpv6Off) {
    const UpdateResult v6 = QueryAddress6InUse();
    if (CutShort(v6)) return false;
    if (v6 != ResultOk && run.ipv6_mode == kIpv6Only) {
      EndFailedCheck(v6, 0, run);
      return false;
    }
    run_state->ipv6_fault = v6;
  }
  return !failed && !(run.last_update != 0 && ReadState(&ClientStateRecord::LastUpdate) == 0);
}

/// With IPv6=Y and Retry on, notes the IPv6 fault of the check as a passing
/// fault; the minutes to its next try, 0 when nothing tries it again.
int NoteIpv6Retry(const CheckRun &run) {
  if (!run.retry || run.ipv6_fault == ResultOk) return 0;
  StateLockGuard hold;
  NoteFault(&check_retry_, run.now, run.interval, LeastRetrySeconds(run.ipv6_fault));
  return RetryMinutes(check_retry_);
}

/// The update decision: the update is sent only when an address the check
/// carries differs from the one last registered (CurrentAddress from LastIP,
/// CurrentAddress6 from LastIP6) or the settings changed, else the name is
/// already set. A success records the address (LastIP6 is recorded by the
/// protocol in use) and the check's time; a failure ends as EndFailedCheck
/// says. The result is reported either way. An IPv6 fault beside an IPv4
/// success is tried again as a passing fault.
void SendAndRecord(const CheckRun &run) {
  PostToPage(&ClientStateRecord::hwndHostPage, 0, 0);

  char name[kNameSize];
  bool send;
  bool group;
  int port;
  {
    StateLockGuard hold;
    CopySelectedAddress();
    FormName(name);
    if (run.ipv6_mode != kIpv6Only && std::strcmp(ClientState.CurrentAddress, ClientState.LastIP) != 0)
      ClientState.SettingsChanged = 1;
    if (run.ipv6_mode != kIpv6Off && ClientState.CurrentAddress6[0] != '\0' &&
        std::strcmp(ClientState.CurrentAddress6, ClientState.LastIP6) != 0)
      ClientState.SettingsChanged = 1;
    send = ClientState.SettingsChanged != 0;
    group = ClientState.GroupMode != 0;
    port = ClientState.IpSource == IpSourceProxy ? kProxyPort : kNatPort;
  }
  // The A record needs nothing, the AAAA record's address is missing: its
  // fault is the result, and never stops background updating.
  if (!send && run.ipv6_fault != ResultOk) {
    PostResult(run.ipv6_fault, 0, NoteIpv6Retry(run), true);
    return;
  }
  UpdateResult result = group ? StatusGroupAlreadySet : StatusAlreadySet;
  int error_number = 0;
  if (send) {
    result = SendUpdateInUse(name, port, false);
    error_number = errno;
    if (run.news_due) {
      memory_.news_updated = true;
      memory_.news_update_time = run.now;
    }
  }
  if (CutShort(result)) return;
  {
    StateLockGuard hold;
    ClientState.SettingsChanged = 0;
  }
  if (!IsUpdateSuccess(result)) {
    EndFailedCheck(result, error_number, run);
    return;
  }
  {
    StateLockGuard hold;
    check_retry_ = RetrySchedule{};
    if (run.ipv6_mode != kIpv6Only) CopyText(ClientState.LastIP, ClientState.CurrentAddress);
    ClientState.LastUpdate = static_cast<std::int32_t>(run.now);
  }
  // Posted once the state holds the outcome: a close that follows the
  // result's line at once saves what the line says.
  PostResult(result, error_number, NoteIpv6Retry(run));
}

void WakeUp(bool news) {
  // One wake-up's queries and update resolve the service once; the next
  // wake-up resolves anew.
  net::ResolutionScope check;
  bool daemon;
  bool retry;
  std::int32_t last_update;
  std::uint32_t interval;
  bool retrying;
  {
    StateLockGuard hold;
    daemon = ClientState.Daemon != 0;
    retry = ClientState.Retry != 0;
    last_update = ClientState.LastUpdate;
    interval = IntervalSeconds(ClientState.IntervalIndex);
    retrying = retry && check_retry_.faults > 0;
  }
  // With Retry off the worker keeps the minute's rhythm and the interval
  // alone, as a person watching the window knows it: news asks for nothing.
  if (!retry) news = false;
  CheckRun run{retry, last_update, interval};
  if (!CheckDue(daemon, retrying, news, &run)) return;
  run.ipv6_mode = Ipv6ModeInUse();
  if (!AskSources(&run)) return;
  SendAndRecord(run);
}

}  // namespace

void UpdateWorker(ULONG /*param*/) {
  const bool retry = ReadState(&ClientStateRecord::Retry) != 0;
  // Retry is read once from the profile: without it no news is weighed, so
  // the kernel's watch is not started for it.
  if (retry) StartNetworkNews();
  UpdateWorkerStart();
  bool news = false;
  for (;;) {
    WakeUp(news);
    // With Retry off the minute's pause is whole, whatever news comes (the
    // program may watch the network all the same): the interval alone
    // decides when a check runs.
    if (retry) {
      news = PauseUntilNews(PauseWithRetryMs());
    } else {
      DosSleep(kPauseMs);
    }
  }
}
