// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/status_page.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/clock.h"
#include "platform/net/closing.h"
#include "platform/pm/pm_win.h"
#include "protocol/protocol_in_use.h"
#include "resources/dialog_styles.h"
#include "resources/resource_ids.h"
#include "state/client_state.h"
#include "state/settings.h"
#include "ui/main_window.h"
#include "ui/page_common.h"
#include "ui/process_signals.h"
#include "ui/service_status.h"
#include "update/log_result.h"
#include "update/log_retry.h"
#include "update/retry_schedule.h"
#include "update/update_worker.h"

namespace {

static_assert(sizeof(MPARAM) >= sizeof(UpdateResult), "a result travels whole in mp2");

constexpr std::size_t kWordSize = 80;

void ShowStateWord(HWND hwnd, ULONG string_id) {
  char word[kWordSize];
  WinLoadString(ClientState.hab, ClientState.hmodResources, string_id, sizeof word, word);
  WinSetDlgItemText(hwnd, kStateField, word);
}

/// The addresses the page shows: the IPv4 one (our own service, or IPv6 off),
/// both, each in a row of its own, or the IPv6 one alone in the address row.
enum class AddressRows { kIpv4, kBoth, kIpv6 };

/// REQUIRES: StateLock held.
AddressRows AddressRowsInUse() {
  if (ClientState.Provider[0] == '\0') return AddressRows::kIpv4;
  switch (ClientState.Ipv6Mode) {
    case kIpv6Both: return AddressRows::kBoth;
    case kIpv6Only: return AddressRows::kIpv6;
    default: return AddressRows::kIpv4;
  }
}

/// How many dialog units wider the value fields, the status box and the
/// logbook are while an IPv6 address is shown: a field of the template shows
/// 35 average characters, an IPv6 address takes up to 39, mostly digits,
/// which are wider than the average.
constexpr LONG kIpv6WideningUnits = 50;

/// How many pixels wider they are now; 0 while the page is as built.
LONG widened_by_ = 0;

/// A control's place in the page.
SWP PlaceOf(HWND hwnd, ULONG id) {
  SWP swp{};
  WinQueryWindowPos(WinWindowFromID(hwnd, id), &swp);
  return swp;
}

void PlaceControl(HWND hwnd, ULONG id, const SWP &swp) {
  WinSetWindowPos(WinWindowFromID(hwnd, id), 0, swp.x, swp.y, swp.cx, swp.cy, SWP_MOVE | SWP_SIZE);
}

/// Makes the value fields, the status box around them and the logbook below
/// dx pixels wider to the right (narrower for a negative dx).
void Widen(HWND hwnd, LONG dx) {
  for (ULONG id : {kNameField, kAddressField, kAddress6Field, kStateField, kStatusGroupBox, kLogbook}) {
    if (WinWindowFromID(hwnd, id) == 0) continue;
    SWP swp = PlaceOf(hwnd, id);
    swp.cx += dx;
    PlaceControl(hwnd, id, swp);
  }
}

/// Moves what stands below the address row down by dy pixels (up for a
/// negative dy): the state row and the logbook's label; the group box grows
/// down with them, and the logbook, whose bottom stays, gives up the room.
void ShiftBelowAddress(HWND hwnd, LONG dy) {
  for (ULONG id : {kStateLabel, kStateField, kLogbookLabel}) {
    SWP swp = PlaceOf(hwnd, id);
    swp.y -= dy;
    PlaceControl(hwnd, id, swp);
  }
  SWP box = PlaceOf(hwnd, kStatusGroupBox);
  box.y -= dy;
  box.cy += dy;
  PlaceControl(hwnd, kStatusGroupBox, box);
  SWP logbook = PlaceOf(hwnd, kLogbook);
  logbook.cy -= dy;
  PlaceControl(hwnd, kLogbook, logbook);
}

/// Makes the IPv6 address's row below the address row, where the state row
/// stood, which moves one row's spacing lower; the row follows the address
/// row in the Tab order.
void AddIpv6Row(HWND hwnd) {
  const SWP label = PlaceOf(hwnd, kStateLabel);
  const SWP field = PlaceOf(hwnd, kStateField);
  ShiftBelowAddress(hwnd, PlaceOf(hwnd, kAddressField).y - field.y);
  char text[kWordSize];
  WinLoadString(ClientState.hab, ClientState.hmodResources, kAddress6Label, sizeof text, text);
  WinCreateWindow(hwnd, WC_STATIC, text, kivro_resources::kLabelStyle, label.x, label.y, label.cx, label.cy, hwnd,
                  HWND_BOTTOM, kAddress6Label, nullptr, nullptr);
  // A Tab stop, as the other fields, so that the address can be copied.
  WinCreateWindow(hwnd, WC_ENTRYFIELD, "", kivro_resources::kDisplayStyle | WS_TABSTOP, field.x, field.y, field.cx,
                  field.cy, hwnd, WinWindowFromID(hwnd, kAddressField), kAddress6Field, nullptr, nullptr);
}

/// Takes the IPv6 address's row away and puts the rows below back.
void RemoveIpv6Row(HWND hwnd) {
  const LONG dy = PlaceOf(hwnd, kAddress6Field).y - PlaceOf(hwnd, kStateField).y;
  WinDestroyWindow(WinWindowFromID(hwnd, kAddress6Label));
  WinDestroyWindow(WinWindowFromID(hwnd, kAddress6Field));
  ShiftBelowAddress(hwnd, -dy);
}

/// Gives the page the rows and the widths its addresses need.
void ArrangeAddressRows(HWND hwnd, AddressRows rows) {
  const bool ipv6_shown = rows != AddressRows::kIpv4;
  if (ipv6_shown && widened_by_ == 0) {
    POINTL widening{kIpv6WideningUnits, 0};
    WinMapDlgPoints(hwnd, &widening, 1, TRUE);
    widened_by_ = widening.x;
    Widen(hwnd, widened_by_);
  }
  const bool ipv6_row = WinWindowFromID(hwnd, kAddress6Field) != 0;
  if (rows == AddressRows::kBoth && !ipv6_row) AddIpv6Row(hwnd);
  if (rows != AddressRows::kBoth && ipv6_row) RemoveIpv6Row(hwnd);
  if (!ipv6_shown && widened_by_ != 0) {
    Widen(hwnd, -widened_by_);
    widened_by_ = 0;
  }
}

/// Shows the name with its label and CurrentAddress, and with IPv6 on at a
/// provider CurrentAddress6 ("---" while there is none).
void ShowNameAndAddress(HWND hwnd) {
  char name[kNameSize];
  char address[kAddressSize];
  char address6[kAddress6Size];
  bool group_mode;
  AddressRows rows;
  {
    StateLockGuard hold;
    group_mode = ClientState.GroupMode == 1;
    FormName(name);
    CopyText(address, ClientState.CurrentAddress);
    CopyText(address6, ClientState.CurrentAddress6[0] != '\0' ? ClientState.CurrentAddress6 : NoAddress);
    rows = AddressRowsInUse();
  }
  ShowOutsideText(hwnd, kNameField, name);
  char label[kWordSize];
  WinLoadString(ClientState.hab, ClientState.hmodResources, group_mode ? kGroupLabelString : kHostLabelString,
                sizeof label, label);
  WinSetDlgItemText(hwnd, kNameLabel, label);
  ArrangeAddressRows(hwnd, rows);
  ShowOutsideText(hwnd, kAddressField, rows == AddressRows::kIpv6 ? address6 : address);
  if (rows == AddressRows::kBoth) ShowOutsideText(hwnd, kAddress6Field, address6);
}

/// The name the page shows: the field holds it with its control characters
/// escaped, so the name itself comes from the state, for the update and its
/// line alike (which escapes it as the field does).
void CopyShownName(char *name) {
  StateLockGuard hold;
  FormName(name);
}

/// The frame icon follows the result; a minimised frame shows it at once.
void ShowResultIcon(int flag) {
  const HPOINTER icon = WinLoadPointer(HWND_DESKTOP, 0, flag == 0 ? kActiveIcon : kNotSetIcon);
  WinSendMsg(ClientState.hwndFrame, WM_SETICON, MPFROMLONG(static_cast<LONG>(icon)), 0);
  SWP swp{};
  if (WinQueryWindowPos(ClientState.hwndFrame, &swp) && (swp.fl & SWP_MINIMIZE) != 0)
    WinInvalidateRect(ClientState.hwndFrame, nullptr, TRUE);
}

/// The texts of the page's fields, as it shows them: the state, the name and
/// the address, followed by ", " and the IPv6 address while its row is shown.
struct ShownTexts {
  char state[kWordSize] = "";
  char name[kShownTextSize] = "";
  char address[2 * kShownTextSize + 2] = "";
};

ShownTexts ReadShownTexts(HWND hwnd) {
  ShownTexts shown;
  QueryItemText(hwnd, kStateField, shown.state, sizeof shown.state);
  QueryItemText(hwnd, kNameField, shown.name, sizeof shown.name);
  QueryItemText(hwnd, kAddressField, shown.address, kShownTextSize);
  if (WinWindowFromID(hwnd, kAddress6Field) != 0) {
    char *end = shown.address + std::strlen(shown.address);
    *end++ = ',';
    *end++ = ' ';
    QueryItemText(hwnd, kAddress6Field, end, kShownTextSize);
  }
  return shown;
}

/// The tray icon shows the state, the name and the address below the title.
void ShowInTray(const ShownTexts &shown) {
  char lines[sizeof shown.state + sizeof shown.name + sizeof shown.address];
  std::snprintf(lines, sizeof lines, "%s\n%s\n%s", shown.state, shown.name, shown.address);
  WinSetTrayText(ClientState.hwndFrame, lines);
}

/// Tells the service manager and the tray what the page shows now
/// (service_status.h).
void TellServiceManager(HWND hwnd) {
  const ShownTexts shown = ReadShownTexts(hwnd);
  ShowInTray(shown);
  TellServiceManagerStatus(shown.state, shown.name, shown.address);
}

/// Logs a result under the name as shown, with the error text of the error
/// number that its failing call left, and sets the state word and icon.
/// retried: a passing fault that the worker tries again.
int ReportResult(HWND hwnd, UpdateResult result, const char *name, int error_number, bool retried = false) {
  const int flag = LogResult(WinWindowFromID(hwnd, kLogbook), result, name, error_number, retried);
  ShowStateWord(hwnd, kActiveString - static_cast<ULONG>(flag));
  NoteServiceReport(flag, LatestLogText());
  return flag;
}

/// Whether the stop of background updating was told since it last ran well.
bool stop_told_ = false;

/// A failed background check stops background updating: the desktop says so
/// once, with the logbook's newest line, until a success lets it run again.
void TellStop() {
  const bool repeating = ReadState(&ClientStateRecord::Daemon) == 1;
  if (!repeating || stop_told_) return;
  stop_told_ = true;
  char title[kWordSize];
  WinLoadString(ClientState.hab, ClientState.hmodResources, kTitleString, sizeof title, title);
  WinNotifyUser(ClientState.hwndFrame, title, LatestLogText());
}

/// mp1's low word says what mp2 holds (update_worker.h): a result, or a
/// retried one, to log (the high word is then the error number that the
/// worker's failing call left on its thread), or the minutes to the next try
/// of the retried result before.
void OnRefresh(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  ShowNameAndAddress(hwnd);
  const USHORT form = SHORT1FROMMP(mp1);
  if (form == kStatusResult || form == kStatusRetriedResult) {
    char name[kNameSize];
    CopyShownName(name);
    const int flag =
        ReportResult(hwnd, static_cast<UpdateResult>(mp2), name, SHORT2FROMMP(mp1), form == kStatusRetriedResult);
    ShowResultIcon(flag);
    // A failure that is tried again leaves background updating running.
    if (flag == 0) {
      stop_told_ = false;
    } else if (form == kStatusResult) {
      TellStop();
    }
  } else if (form == kStatusNextTry && LONGFROMMP(mp2) > 0) {
    LogRetry(WinWindowFromID(hwnd, kLogbook), LONGFROMMP(mp2));
    AddToServiceReport(LatestLogText());
  }
  TellServiceManager(hwnd);
}

void OnUpdate(HWND hwnd) {
  SignalledUpdateBegun();
  // Once the program is closing, an update asked for before is not begun.
  if (net::Closing()) return;
  ShowStateWord(hwnd, kWaitString);
  char name[kNameSize];
  CopyShownName(name);
  int port;
  bool retry;
  bool daemon;
  {
    StateLockGuard hold;
    if (NoAddressToSend()) return;
    port = ClientState.IpSource == IpSourceProxy ? kProxyPort : kNatPort;
    retry = ClientState.Retry != 0;
    daemon = ClientState.Daemon != 0;
  }
  ManualUpdateBegins();
  const UpdateResult result = SendUpdateInUse(name, port, true);
  const int error_number = errno;
  ManualUpdateEnds();
  // Cut short by the close: no result, and the settings stay as they were
  // for the close to save.
  if (IsOwnFailure(result) && net::Closing()) return;
  // With Retry on a passing fault stops nothing: LastUpdate stays, and with
  // background updating on the worker tries the update again on its retry
  // schedule, the update still asked for until the service has answered it.
  const bool passing_fault = retry && IsPassingFault(result);
  const bool retried = passing_fault && daemon;
  const int flag = ReportResult(hwnd, result, name, error_number, retried);
  ULONG now = 0;
  const bool clock_read =
      (flag == 0 || retried) && DosQuerySysInfo(QSV_TIME_LOW, QSV_TIME_LOW, &now, sizeof now) == NO_ERROR;
  {
    StateLockGuard hold;
    if (flag == 0) {
      // An update that carried the IPv6 address alone leaves LastIP; the
      // provider's update records LastIP6 itself.
      if (std::strcmp(ClientState.CurrentAddress, NoAddress) != 0)
        CopyText(ClientState.LastIP, ClientState.CurrentAddress);
      ClientState.LastUpdate = clock_read ? static_cast<std::int32_t>(now) : 0;
    } else if (!passing_fault) {
      ClientState.LastUpdate = 0;
    }
    ClientState.SettingsChanged = retried ? 1 : 0;
  }
  const int retry_minutes = RetryAfterManualUpdate(retried, now, LeastRetrySeconds(result));
  ShowResultIcon(flag);
  if (retry_minutes > 0) {
    LogRetry(WinWindowFromID(hwnd, kLogbook), retry_minutes);
    AddToServiceReport(LatestLogText());
  }
  TellServiceManager(hwnd);
  if (flag == 0) stop_told_ = false;
  SaveSettings();
}

/// Makes this page the receiver of the worker's results. Results the worker
/// reached before the page existed are posted to it first, in their order, and
/// logged once the window is up; the handle is set only when none is held any
/// more, so the worker's own posts can only come after them.
void TakeOverHeldResults(HWND hwnd) {
  for (;;) {
    HeldResult held[kHeldResultCount];
    int held_count;
    {
      StateLockGuard hold;
      held_count = ClientState.HeldResultCount;
      if (held_count == 0) {
        ClientState.hwndStatusPage = hwnd;
        return;
      }
      std::copy_n(ClientState.HeldResults, held_count, held);
      ClientState.HeldResultCount = 0;
    }
    for (int i = 0; i < held_count; ++i) PostWorkerResult(hwnd, held[i]);
  }
}

}  // namespace

bool NoAddressToSend() {
  const bool ipv4 = std::strcmp(ClientState.CurrentAddress, NoAddress) != 0;
  const bool ipv6 = ClientState.CurrentAddress6[0] != '\0';
  switch (AddressRowsInUse()) {
    case AddressRows::kBoth: return !ipv4 && !ipv6;
    case AddressRows::kIpv6: return !ipv6;
    default: return !ipv4;
  }
}

void TellServiceManagerReadyFromStatusPage() {
  const HWND hwnd = ReadState(&ClientStateRecord::hwndStatusPage);
  const ShownTexts shown = hwnd != 0 ? ReadShownTexts(hwnd) : ShownTexts{};
  TellServiceManagerReady(shown.state, shown.name, shown.address);
}

MRESULT StatusPageProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      // The fields only show, but the Tab key reaches them, so the name,
      // the address and the state can be selected and copied.
      for (ULONG field : {kNameField, kAddressField, kStateField}) {
        WinSetWindowBits(WinWindowFromID(hwnd, field), QWL_STYLE, WS_TABSTOP, WS_TABSTOP);
      }
      stop_told_ = false;
      widened_by_ = 0;
      // The handle comes first: a refresh the worker posts while the page
      // shows its first address then reaches the page instead of being
      // skipped, so a newer address is never left unshown.
      TakeOverHeldResults(hwnd);
      ShowStateWord(hwnd, kWaitString);
      ShowNameAndAddress(hwnd);
      ShowInTray(ReadShownTexts(hwnd));
      return 0;
    case WM_USER: OnRefresh(hwnd, mp1, mp2); return 0;
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case kUpdateButton: OnUpdate(hwnd); return 0;
        case kBackButton: TurnPage(BKA_PREV); return 0;
        default: return WinDefDlgProc(hwnd, msg, mp1, mp2);
      }
    case WM_HELP: ShowHelpPanel(kStatusPage); return 0;
    default: return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}
