// SPDX-License-Identifier: GPL-2.0-or-later
// The Service page, the notebook's fourth: which update service the name is
// kept at (our own, a provider of the table, or a custom server), and how it
// is reached.
// Thread rules: UI thread only.
#pragma once

#include "platform/pm/pm_types.h"

/// The dialog procedure of template kServicePage.
MRESULT ServicePageProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
