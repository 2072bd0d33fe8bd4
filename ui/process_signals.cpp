// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/process_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "platform/base/diagnose.h"
#include "platform/base/journal_stream.h"
#include "platform/base/thread.h"
#include "platform/net/closing.h"
#include "platform/pm/pm_win.h"
#include "resources/resource_ids.h"
#include "state/client_state.h"
#include "ui/main_window.h"
#include "ui/status_page.h"

namespace {

// What the signals asked for, and where it goes. Posting under the mutex keeps
// the ask and its post together, whichever thread makes the post.
std::mutex mutex_;
HWND frame_ = 0;
bool close_asked_ = false;     // a close asked for before the frame existed
bool update_pending_ = false;  // an update asked for and not yet begun

sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGUSR1);
  return set;
}

/// Posts the pending update to the Status page.
/// REQUIRES: mutex_ held, frame_ set, update_pending_.
void PostPendingUpdate() {
  HWND status_page;
  bool address_known;
  {
    StateLockGuard hold;
    status_page = ClientState.hwndStatusPage;
    address_known = !NoAddressToSend();
  }
  if (status_page == 0) {
    update_pending_ = false;
    Diagnose("SIGUSR1 without a Status page; no update made");
    return;
  }
  // The Update button does nothing until the worker has found an address;
  // a signal says so, so whoever sent it knows to ask again.
  if (!address_known) {
    update_pending_ = false;
    Diagnose("SIGUSR1 before an address is known; no update made");
    return;
  }
  WinPostMsg(status_page, WM_COMMAND, MPFROMSHORT(kUpdateButton), MPFROM2SHORT(CMDSRC_OTHER, 0));
}

void AskClose() {
  net::BeginClosing();
  std::lock_guard<std::mutex> hold(mutex_);
  if (frame_ == 0) {
    close_asked_ = true;
    return;
  }
  WinPostMsg(frame_, WM_CLOSE, 0, 0);
}

void AskUpdate() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (update_pending_) return;
  update_pending_ = true;
  if (frame_ != 0) PostPendingUpdate();
}

void SignalLoop(void *) {
  const sigset_t set = HandledSignals();
  for (;;) {
    int signal_number = 0;
    if (sigwait(&set, &signal_number) != 0) continue;
    if (signal_number == SIGUSR1)
      AskUpdate();
    else
      AskClose();
  }
}

}  // namespace

void BlockProcessSignals() {
  const sigset_t set = HandledSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void StartSignalThread() {
  ThreadRequest request;
  request.name = "signals";
  request.proc = SignalLoop;
  if (StartThread(request) != NO_ERROR) {
    // Blocked with no one to take them, the signals would be lost: a SIGTERM
    // must still end the program, if unsaved.
    Diagnose("cannot start the signal thread; signals end the program unsaved");
    const sigset_t set = HandledSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
}

void SetSignalTarget(HWND frame) {
  std::lock_guard<std::mutex> hold(mutex_);
  frame_ = frame;
  if (frame == 0) return;
  if (close_asked_) {
    close_asked_ = false;
    WinPostMsg(frame, WM_CLOSE, 0, 0);
  }
  // A close that is under way wins: the Status page makes no update then.
  if (update_pending_) PostPendingUpdate();
}

void TellWhatStartsBackgroundUpdating() {
  if (WinQueryDisplayActive()) return;
  bool daemon;
  bool stopped;
  {
    StateLockGuard hold;
    daemon = ClientState.Daemon != 0;
    stopped = ClientState.LastUpdate == 0;
  }
  const int pid = static_cast<int>(getpid());
  if (!daemon) {
    DiagnoseAt(kPriorityNotice,
               "background updating is off: Daemon=Y in the profile turns it on; an update by hand: systemctl "
               "--user reload kivro, or SIGUSR1 to process %d",
               pid);
  } else if (stopped) {
    DiagnoseAt(kPriorityNotice,
               "background updating starts with a successful update by hand: systemctl --user reload kivro, or "
               "SIGUSR1 to process %d",
               pid);
  }
}

void SignalledUpdateBegun() {
  std::lock_guard<std::mutex> hold(mutex_);
  update_pending_ = false;
}
