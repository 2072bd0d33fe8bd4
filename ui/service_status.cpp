// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/service_status.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/base/clock.h"
#include "platform/base/diagnose.h"
#include "platform/base/escape_controls.h"
#include "platform/base/systemd_notify.h"
#include "platform/base/thread.h"
#include "platform/net/net.h"
#include "platform/pm/pm_win.h"
#include "state/client_state.h"

namespace {

constexpr std::size_t kReportSize = 1024;
constexpr std::size_t kStatusSize = kEscapeGrowth * (kReportSize + 256) + 16;
constexpr PCSZ kWatchdogClass = "kivro.watchdog";

struct Report {
  bool any = false;
  int flag = 0;
  char text[kReportSize] = "";
};
Report report_;
char sent_[kStatusSize] = "";

// The tick's receiver and its period, for the ticking thread.
struct Ticker {
  HWND window = 0;
  ULONG period_ms = 0;
};
Ticker ticker_;

// A manual update under way on the UI thread, and since when (QSV_MS_COUNT).
std::atomic<bool> manual_update_runs_{false};
std::atomic<ULONG> manual_update_since_ms_{0};

ULONG MsCount() {
  ULONG ms = 0;
  DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ms, sizeof ms);
  return ms;
}

/// True while the ticking thread pings in the message loop's place: a manual
/// update holds the loop, waiting for the transaction lock and then on the
/// network, each wait at most one transaction's time-out; an update that
/// takes longer than three of them is hung, and is left to the watchdog.
bool FeedingForManualUpdate() {
  if (!manual_update_runs_.load()) return false;
  const ULONG limit = static_cast<ULONG>(3 * net::TransactionTimeoutMs());
  return MsCount() - manual_update_since_ms_.load() < limit;
}

MRESULT WatchdogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_USER) {
    NotifyServiceManager("WATCHDOG=1");
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Posts a tick every period; the message loop's answer is the ping. A post
// to a window that is gone is dropped. While a manual update holds the loop,
// the ping is sent from here.
void TickLoop(void *) {
  for (;;) {
    DosSleep(ticker_.period_ms);
    if (FeedingForManualUpdate()) {
      NotifyServiceManager("WATCHDOG=1");
    } else {
      WinPostMsg(ticker_.window, WM_USER, 0, 0);
    }
  }
}

void StartWatchdog() {
  const ULONG period = WatchdogPingPeriodMs();
  if (period == 0) return;
  if (!WinRegisterClass(ClientState.hab, kWatchdogClass, WatchdogProc, 0, 0)) return;
  const HWND window = WinCreateWindow(HWND_OBJECT, kWatchdogClass, "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
  if (window == 0) return;
  ticker_.window = window;
  ticker_.period_ms = period;
  ThreadRequest request;
  request.name = "watchdog";
  request.proc = TickLoop;
  if (StartThread(request) != NO_ERROR)
    Diagnose("cannot start the watchdog's ticks; the service manager will restart us");
  NotifyServiceManager("WATCHDOG=1");
}

/// The STATUS= message of the texts shown, into out[kStatusSize]. The name
/// comes from the profile: its control characters are shown escaped, so the
/// status stays one line and steers no terminal that shows it.
void FormStatus(char *out, const char *state_word, const char *name, const char *address) {
  // Room for the report or the name and address, behind the state word.
  char text[kReportSize + 256];
  if (report_.any && report_.flag != 0)
    std::snprintf(text, sizeof text, "%s: %s", state_word, report_.text);
  else
    std::snprintf(text, sizeof text, "%s: %s at %s", state_word, name, address);
  constexpr std::size_t kKey = sizeof "STATUS=" - 1;
  std::memcpy(out, "STATUS=", kKey);
  EscapeControls(std::string_view(text, std::strlen(text)), out + kKey, kStatusSize - kKey);
}

}  // namespace

void NoteServiceReport(int flag, const char *text) {
  report_.any = true;
  report_.flag = flag;
  CopyText(report_.text, text);
}

void AddToServiceReport(const char *text) {
  const std::size_t length = std::strlen(report_.text);
  if (length + 1 >= sizeof report_.text) return;
  report_.text[length] = ' ';
  CopyText(report_.text + length + 1, sizeof report_.text - length - 1, text);
}

void TellServiceManagerStatus(const char *state_word, const char *name, const char *address) {
  if (!ServiceManagerListens()) return;
  char status[kStatusSize];
  FormStatus(status, state_word, name, address);
  if (std::strcmp(status, sent_) == 0) return;
  if (NotifyServiceManager(status)) CopyText(sent_, status);
}

void TellServiceManagerReady(const char *state_word, const char *name, const char *address) {
  if (!ServiceManagerListens()) return;
  char status[kStatusSize];
  FormStatus(status, state_word, name, address);
  char message[kStatusSize + 16];
  std::snprintf(message, sizeof message, "READY=1\n%s", status);
  if (NotifyServiceManager(message)) CopyText(sent_, status);
  StartWatchdog();
}

void ManualUpdateBegins() {
  manual_update_since_ms_.store(MsCount());
  manual_update_runs_.store(true);
}

void ManualUpdateEnds() { manual_update_runs_.store(false); }

void TellServiceManagerStopping() {
  if (ServiceManagerListens()) NotifyServiceManager("STOPPING=1");
}
