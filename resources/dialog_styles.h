// SPDX-License-Identifier: GPL-2.0-or-later
// The control styles that the page templates combine, shared by the program
// file and the language modules so that every translation keeps the same
// controls and only changes their texts.
#pragma once

#include "platform/pm/pm_types.h"

namespace kivro_resources {

/// The page itself: no title bar, no frame controls, no border.
inline constexpr ULONG kPageStyle = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS;
inline constexpr ULONG kGroupBoxStyle = SS_GROUPBOX | WS_GROUP | WS_VISIBLE;
/// A left- and top-aligned text that starts a group of its own.
inline constexpr ULONG kLabelStyle = SS_TEXT | DT_LEFT | DT_TOP | WS_GROUP | WS_VISIBLE;
inline constexpr ULONG kEntryStyle = ES_LEFT | ES_AUTOSCROLL | ES_MARGIN | WS_TABSTOP | WS_VISIBLE;
inline constexpr ULONG kPasswordStyle = kEntryStyle | ES_UNREADABLE;
/// An address or state display: read-only and not reached with the Tab key.
inline constexpr ULONG kDisplayStyle = ES_LEFT | ES_AUTOSCROLL | ES_READONLY | WS_VISIBLE;
inline constexpr ULONG kFirstRadioStyle = BS_AUTORADIOBUTTON | WS_GROUP | WS_VISIBLE;
inline constexpr ULONG kRadioStyle = BS_AUTORADIOBUTTON | WS_VISIBLE;
inline constexpr ULONG kCheckBoxStyle = BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE;
inline constexpr ULONG kDeviceListStyle = CBS_DROPDOWNLIST | WS_TABSTOP | WS_VISIBLE;
inline constexpr ULONG kIntervalSpinStyle =
    SPBS_MASTER | SPBS_ALLCHARACTERS | SPBS_JUSTDEFAULT | WS_TABSTOP | WS_VISIBLE;
inline constexpr ULONG kLogbookStyle = MLS_BORDER | MLS_VSCROLL | MLS_HSCROLL | MLS_READONLY | WS_TABSTOP | WS_VISIBLE;
// Notebook push buttons carry no WS_VISIBLE: the notebook shows them in its
// button area while their page is on top.
inline constexpr ULONG kFirstButtonStyle = BS_NOTEBOOKBUTTON | WS_GROUP;
inline constexpr ULONG kButtonStyle = BS_NOTEBOOKBUTTON;
inline constexpr ULONG kHelpButtonStyle = BS_NOTEBOOKBUTTON | BS_HELP | BS_NOPOINTERFOCUS;

/// The code page of every template and accelerator table.
inline constexpr USHORT kCodepage = 437;

}  // namespace kivro_resources
