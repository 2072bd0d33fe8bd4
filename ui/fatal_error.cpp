// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdint>

#include "platform/base/beep.h"
#include "platform/pm/pm_win.h"
#include "state/client_state.h"
#include "ui/start_up.h"

namespace {

constexpr ULONG kErrorBoxId = 1001;
constexpr PCSZ kErrorBoxTitle = "Error Msg#";

}  // namespace

void FatalError(HWND frame, HWND client) {
  DosBeep(100, 10);
  ERRINFO *info = WinGetErrorInfo(ClientState.hab);
  if (info != nullptr) {
    // The block leads through offaoffszMsg to 16-bit offsets of its texts;
    // the first gives the message.
    const auto *base = reinterpret_cast<const char *>(info);
    std::uint16_t first = 0;
    __builtin_memcpy(&first, base + info->offaoffszMsg, sizeof first);
    if (frame != 0 && client != 0)
      WinMessageBox(HWND_DESKTOP, frame, base + first, kErrorBoxTitle, kErrorBoxId,
                    MB_MOVEABLE | MB_ICONHAND | MB_CANCEL);
    WinFreeErrorInfo(info);
  }
  // After a failed frame creation the client is the desktop window, which is
  // not ours: the quit request then goes to the program's own queue.
  WinPostMsg(client == HWND_DESKTOP ? 0 : client, WM_QUIT, 0, 0);
}
