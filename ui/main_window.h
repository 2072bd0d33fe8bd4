// SPDX-License-Identifier: GPL-2.0-or-later
// The main window: a notebook that fills the client area and holds the User,
// Host, Status and Service pages, in this order.
// Thread rules: UI thread only.
#pragma once

#include "platform/pm/pm_types.h"

/// The window class of the main window's client area.
inline constexpr PCSZ kMainWindowClass = "MyWindow";

/// The window procedure of class "MyWindow".
MRESULT MainWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/// Creates the notebook with its four pages. Returns 0, or kNotebookId when
/// the notebook could not be created, or the id of the page that failed
/// (resources/resource_ids.h).
ULONG CreateNotebook(HWND owner, HWND parent);

/// Inserts one page; returns its page id, or 0 when its dialog failed to load.
ULONG InsertPage(HWND notebook, ULONG id, PFNWP procedure);

/// Turns the notebook one page forward (BKA_NEXT) or back (BKA_PREV), gives it
/// the focus and saves the settings.
void TurnPage(USHORT direction);
