// Small helpers the three pages share.
// Thread rules: UI thread only.
#pragma once

#include <cstddef>

#include "platform/pm/pm_types.h"

/// Sends (WM_USER, 0, 0) to the Status page so it shows the name and address
/// again; nothing while that page does not exist yet.
void RefreshStatusPage();

/// Shows a page's help panel when a help instance is there.
void ShowHelpPanel(ULONG panel);

/// Reads a control's text into buffer[size] (at most size - 1 bytes).
void QueryItemText(HWND dialog, ULONG id, char *buffer, std::size_t size);
