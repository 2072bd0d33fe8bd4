#include "ui/process_signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>

#include "platform/pm/pm_win.h"
#include "state/client_state.h"
#include "ui/main_window.h"

namespace {

std::atomic<HWND> signal_target_{0};
std::atomic<bool> close_pending_{false};

sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGUSR1);
  return set;
}

void PostClose() {
  const HWND frame = signal_target_.load();
  if (frame == 0) {
    close_pending_ = true;
    // The frame may have been set between the load above and the flag: then
    // SetSignalTarget has already looked at the flag, and the close is ours to post.
    const HWND set_meanwhile = signal_target_.load();
    if (set_meanwhile != 0 && close_pending_.exchange(false)) WinPostMsg(set_meanwhile, WM_CLOSE, 0, 0);
    return;
  }
  WinPostMsg(frame, WM_CLOSE, 0, 0);
}

void PostUpdate() {
  HWND status_page;
  {
    StateLockGuard hold;
    status_page = ClientState.hwndStatusPage;
  }
  if (status_page == 0) {
    std::fprintf(stderr, "kivro: SIGUSR1 before the Status page exists; no update made\n");
    return;
  }
  WinPostMsg(status_page, WM_COMMAND, MPFROMSHORT(kCmdUpdate), MPFROM2SHORT(CMDSRC_OTHER, 0));
}

void *SignalLoop(void *) {
  const sigset_t set = HandledSignals();
  for (;;) {
    int signal_number = 0;
    if (sigwait(&set, &signal_number) != 0) continue;
    if (signal_number == SIGUSR1)
      PostUpdate();
    else
      PostClose();
  }
  return nullptr;
}

}  // namespace

void BlockProcessSignals() {
  const sigset_t set = HandledSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void StartSignalThread() {
  pthread_t thread;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (pthread_create(&thread, &attr, SignalLoop, nullptr) != 0)
    std::fprintf(stderr, "kivro: cannot start the signal thread; signals end the program unsaved\n");
  pthread_attr_destroy(&attr);
}

void SetSignalTarget(HWND frame) {
  signal_target_ = frame;
  if (frame != 0 && close_pending_.exchange(false)) WinPostMsg(frame, WM_CLOSE, 0, 0);
}
