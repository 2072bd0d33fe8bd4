// SPDX-License-Identifier: GPL-2.0-or-later
// Small helpers the pages share.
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

/// The most bytes a field shows of text from outside, its zero included.
inline constexpr std::size_t kShownTextSize = kDefaultTextLimit;

/// Shows text from outside (a name, an address) in a read-only field as the
/// logbook shows it: control characters escaped (escape_controls.h), cut at a
/// whole escape or character within the field's text limit.
void ShowOutsideText(HWND dialog, ULONG id, const char *text);
