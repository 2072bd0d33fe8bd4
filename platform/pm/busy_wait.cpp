// SPDX-License-Identifier: GPL-2.0-or-later
// Waiting on the UI thread with the windows kept alive.
#include <poll.h>

#include "platform/pm/pm_win.h"
#include "platform/pm/window_table.h"

using namespace pm;

int WinBusyWait(pollfd *fds, nfds_t count, int timeout_ms) {
  const PmDisplayModule *display = TheCore().display;
  if (display != nullptr && display->BusyWait != nullptr) return display->BusyWait(fds, count, timeout_ms);
  return ::poll(fds, count, timeout_ms);
}
