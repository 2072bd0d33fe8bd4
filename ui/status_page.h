// The Status page of the notebook: its dialog procedure.
// Thread rules: UI thread only.
#pragma once

#include "platform/pm/pm_types.h"

MRESULT StatusPageProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
