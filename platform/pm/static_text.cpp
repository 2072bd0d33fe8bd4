// SPDX-License-Identifier: GPL-2.0-or-later
// Static texts and group boxes: they hold a text and take no input.
#include "platform/pm/window_table.h"

namespace pm {

MRESULT StaticProc(HWND, ULONG, MPARAM, MPARAM) { return 0; }

}  // namespace pm
