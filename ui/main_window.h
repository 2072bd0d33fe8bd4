// The main window: a notebook that fills the client area and holds the User,
// Host and Status pages, in this order.
// Thread rules: UI thread only.
#pragma once

#include "platform/pm/pm_types.h"

/// The window class of the main window's client area.
inline constexpr PCSZ kMainWindowClass = "MyWindow";

/// Window id of the notebook, and the frame id of the main window's resources.
inline constexpr ULONG kNotebookId = 257;
inline constexpr ULONG kFrameId = 256;

// Page ids: one identifier serves each page as its dialog template, its tab
// text's string id and its help panel.
inline constexpr ULONG kUserPageId = 260;
inline constexpr ULONG kHostPageId = 270;
inline constexpr ULONG kStatusPageId = 290;

// Command ids.
inline constexpr USHORT kCmdCancel = 2;
inline constexpr USHORT kCmdClose = 258;  // the F3 accelerator
inline constexpr USHORT kCmdNext = 269;
inline constexpr USHORT kCmdBack = 280;
inline constexpr USHORT kCmdUpdate = 296;
inline constexpr USHORT kHelpButtonId = 268;

/// The window procedure of class "MyWindow".
MRESULT MainWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/// Creates the notebook with its three pages. Returns 0, or 257 when the
/// notebook could not be created, or the id of the page that failed.
ULONG CreateNotebook(HWND owner, HWND parent);

/// Inserts one page; returns its page id, or 0 when its dialog failed to load.
ULONG InsertPage(HWND notebook, ULONG id, PFNWP procedure);

/// Turns the notebook one page forward (BKA_NEXT) or back (BKA_PREV), gives it
/// the focus and saves the settings.
void TurnPage(USHORT direction);
