// SPDX-License-Identifier: GPL-2.0-or-later
// The User page of the notebook: its dialog procedure.
// Thread rules: UI thread only.
#pragma once

#include "platform/pm/pm_types.h"

MRESULT UserPageProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
