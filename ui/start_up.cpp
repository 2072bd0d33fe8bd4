// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/start_up.h"

#include <cstdio>

#include "platform/base/diagnose.h"
#include "platform/base/display_environment.h"
#include "platform/base/module_loader.h"
#include "platform/base/thread.h"
#include "platform/net/net.h"
#include "platform/pm/pm_win.h"
#include "resources/program_resources.h"
#include "resources/resource_ids.h"
#include "state/client_state.h"
#include "state/country_settings.h"
#include "state/settings.h"
#include "ui/environment_settings.h"
#include "ui/exit_codes.h"
#include "ui/instance_lock.h"
#include "ui/main_window.h"
#include "ui/process_signals.h"
#include "ui/second_start.h"
#include "ui/service_status.h"
#include "ui/status_page.h"
#include "update/network_news.h"
#include "update/update_worker.h"

namespace {

constexpr ULONG kWorkerStackSize = 25000;
constexpr std::size_t kNameTextSize = 40;
// The help table is the frame's resource, marked as a resource id by a high word of 0xFFFF.
constexpr ULONG kHelpTableResource = 0xFFFF0000 | kFrameId;

}  // namespace

void LoadClientState() {
  LoadSettings();
  StateLockGuard hold;
  CopyText(ClientState.ProxyAddress, NoAddress);
  CopyText(ClientState.NatAddress, NoAddress);
  CopyText(ClientState.LocalAddress, NoAddress);
  CopyText(ClientState.CurrentAddress, NoAddress);
}

void ChooseResources(char *help_library) {
  std::snprintf(help_library, kNameTextSize, "%s.HLP", AppName);
  LoadCountryInfo(&ClientState.CountryInfo);

  const ULONG country = ClientState.CountryInfo.country;
  if (country <= 1) return;
  char module_name[kNameTextSize];
  std::snprintf(module_name, sizeof module_name, "%s%03lu.DLL", AppName, static_cast<unsigned long>(country));
  HMODULE module = 0;
  if (DosLoadModule(nullptr, 0, module_name, &module) == NO_ERROR) {
    ClientState.hmodResources = module;
    std::snprintf(help_library, kNameTextSize, "%s%03lu.HLP", AppName, static_cast<unsigned long>(country));
  } else {
    ClientState.hmodResources = 0;
  }
}

void PrepareClientState(char *help_library) {
  LoadClientState();
  ChooseResources(help_library);
}

HMQ StartWindowSystem() {
  ClientState.hab = WinInitialize(0);
  if (ClientState.hab == 0) FatalError(ClientState.hwndFrame, 0);
  const HMQ hmq = WinCreateMsgQueue(ClientState.hab, 0);
  if (hmq == 0) FatalError(ClientState.hwndFrame, 0);
  // A manual update waits on the network on this thread: the window stays drawn.
  net::SetThreadWaitHook(WinBusyWait);
  if (!WinRegisterClass(ClientState.hab, kMainWindowClass, MainWindowProc, CS_SIZEREDRAW | CS_MOVENOTIFY, 0))
    FatalError(ClientState.hwndFrame, 0);
  return hmq;
}

HWND CreateMainWindow(StartMode mode, char *help_library) {
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_TASKLIST | FCF_ICON |
                FCF_ACCELTABLE;
  if (mode == StartMode::kHidden) flags = (flags & ~FCF_MINBUTTON) | FCF_HIDEBUTTON;
  HWND client = 0;
  const HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, kMainWindowClass, "", 0, ClientState.hmodResources,
                                        kFrameId, &client);
  ClientState.hwndFrame = frame;
  if (frame == 0) FatalError(HWND_DESKTOP, HWND_DESKTOP);

  char help_title[kNameTextSize];
  WinLoadString(ClientState.hab, ClientState.hmodResources, kHelpTitleString, sizeof help_title, help_title);
  HELPINIT help{};
  help.cb = 44;
  help.ulReturnCode = 0;
  help.pszTutorialName = nullptr;
  help.phtHelpTable = kHelpTableResource;
  help.hmodHelpTableModule = 0;
  help.hmodAccelActionBarModule = 0;
  help.idAccelTable = 0;
  help.idActionBar = 0;
  help.pszHelpWindowTitle = help_title;
  help.fShowPanelId = 0;
  help.pszHelpLibraryName = help_library;
  ClientState.hwndHelp = WinCreateHelpInstance(ClientState.hab, &help);
  ClientState.HelpAvailable =
      ClientState.hwndHelp != 0 && WinAssociateHelpInstance(ClientState.hwndHelp, frame) ? 1 : 0;

  char title[kNameTextSize];
  if (WinLoadString(ClientState.hab, ClientState.hmodResources, kTitleString, sizeof title, title) > 0)
    WinSetWindowText(frame, title);

  if (!WinSetWindowPos(frame, HWND_TOP, ClientState.X, ClientState.Y, ClientState.CX, ClientState.CY,
                       SWP_SIZE | SWP_MOVE | SWP_ACTIVATE))
    FatalError(frame, client);
  if (mode == StartMode::kMinimized) WinSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_MINIMIZE);
  if (mode != StartMode::kHidden) WinSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_SHOW);
  return frame;
}

void RunMessageLoop() {
  QMSG qmsg{};
  while (WinGetMsg(ClientState.hab, &qmsg, 0, 0, 0)) WinDispatchMsg(ClientState.hab, &qmsg);
}

void TearDown(HWND frame, HMQ hmq) {
  WinDestroyWindow(frame);
  if (ClientState.HelpAvailable == 1) WinDestroyHelpInstance(ClientState.hwndHelp);
  WinDestroyMsgQueue(hmq);
  WinTerminate(ClientState.hab);
  net::SetThreadWaitHook(nullptr);
}

int KivroMain(int argc, char **argv) {
  // Before anything that can take time (reading the profile, asking the
  // password store), so that a signal is kept as a request from the start:
  // blocked, it waits for the signal thread, which starts after the worker.
  BlockProcessSignals();
  if (!CheckEnvironmentSettings()) return kExitBadSettings;
  LoadServiceHost();
  switch (TakeInstanceLock()) {
    case InstanceLock::kTaken: break;
    case InstanceLock::kHeld:
      // On a desktop a second start brings the running instance's window
      // up; headless, the running instance goes on alone.
      if (DisplayNamedInEnvironment() && AskRunningInstanceToOpen()) {
        Diagnose("opened the window of the running instance");
        return kExitNormal;
      }
      return kExitRefused;
    case InstanceLock::kUntrusted: return kExitRefused;
  }
  WinSetProgramResources(ProgramResources());
  net::SetBlockingCheck(StateLockHeld);

  LoadClientState();

  // The network's news is watched from here, before the worker starts: the
  // watch's thread is made now, not by the worker while this thread may be
  // loading the display module (a thread cannot start while a module loads),
  // so the worker's first queries wait for nothing. The worker's own call is
  // then a no-op.
  StartNetworkNews();

  // The worker reads only the settings and the address texts, never the
  // country information or the resource module: it starts its first queries
  // while this thread chooses the resources.
  TID tid = 0;
  if (DosCreateThread(&tid, UpdateWorker, 0, 0, kWorkerStackSize) != NO_ERROR) {
    FatalError(ClientState.hwndFrame, 0);
    return kExitRefused;
  }
  // Signals kept since the start are taken from here on. Started after the
  // worker, so the worker's first queries do not wait for this thread's
  // creation.
  StartSignalThread();
  char help_library[kNameTextSize];
  ChooseResources(help_library);

  const HMQ hmq = StartWindowSystem();
  // Without a display the program does its job as a hidden start.
  StartMode mode = ParseStartMode(argc, argv);
  if (!WinQueryDisplayActive()) mode = StartMode::kHidden;
  const HWND frame = CreateMainWindow(mode, help_library);
  SetSignalTarget(frame);
  TellWhatStartsBackgroundUpdating();
  TellServiceManagerReadyFromStatusPage();
  if (WinQueryDisplayActive()) ListenForSecondStarts(frame);

  RunMessageLoop();

  TellServiceManagerStopping();
  SetSignalTarget(0);
  TearDown(frame, hmq);
  return kExitNormal;
}
