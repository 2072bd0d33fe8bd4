// SPDX-License-Identifier: GPL-2.0-or-later
// Message boxes: shown by the display, or written to standard error.
#include <cstdio>

#include "platform/pm/pm_win.h"
#include "platform/pm/window_table.h"

using namespace pm;

namespace {

// Headless, the box is answered at once with the button that asks for nothing.
ULONG HeadlessAnswer(ULONG style) {
  switch (style & 0x000F) {
    case MB_OKCANCEL:
    case MB_RETRYCANCEL:
    case MB_YESNOCANCEL:
    case MB_CANCEL: return MBID_CANCEL;
    case MB_YESNO: return MBID_NO;
    case MB_ABORTRETRYIGNORE: return MBID_ABORT;
    case MB_ENTER: return MBID_ENTER;
    default: return MBID_OK;
  }
}

}  // namespace

ULONG WinMessageBox(HWND, HWND owner, PCSZ text, PCSZ title, ULONG id, ULONG style) {
  const PmDisplayModule *display = TheCore().display;
  if (display != nullptr && display->MessageBox != nullptr) {
    return display->MessageBox(owner, text != nullptr ? text : "", title != nullptr ? title : "", id, style);
  }
  if (title != nullptr && title[0] != '\0') {
    std::fprintf(stderr, "%s: %s\n", title, text != nullptr ? text : "");
  } else {
    std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
  }
  return HeadlessAnswer(style);
}
