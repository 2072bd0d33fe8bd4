// SPDX-License-Identifier: GPL-2.0-or-later
// Read-only view of the window system's state, for the display module.
//
// The display draws what these return and never changes state except
// through input.h. Texts of ES_UNREADABLE entry fields are never given out:
// QueryDisplayText returns one bullet per character instead.
//
// Thread rules: UI thread only (the display runs there, inside WinGetMsg's
// wait or inside the window system's notifications).
// REQUIRES: a window handle that QueryWindowInfo accepts; the others return
// empty values for any other handle.
#pragma once

#include <string>
#include <vector>

#include "platform/pm/mle_text.h"
#include "platform/pm/pm_types.h"
#include "platform/pm/resource_types.h"
#include "platform/pm/window_info.h"
#include "platform/pm/window_rect.h"

bool QueryWindowInfo(HWND hwnd, WindowInfo *info);

/// Top-level windows (frames, top-level dialogs, help instances) in creation order.
std::vector<HWND> QueryTopLevelWindows();

/// Children in creation order, which for a dialog is its template order.
std::vector<HWND> QueryChildren(HWND parent);

/// The text to draw: an ES_UNREADABLE field's text as one "•" per character;
/// a frame's title; a control's text with its "~" marks.
std::string QueryDisplayText(HWND hwnd);

/// A button's check state: 1 checked, 0 not.
ULONG QueryCheckState(HWND button);

struct ListInfo {
  std::vector<std::string> items;
  LONG selection;  // LIT_NONE when the shown text is no item
};
bool QueryList(HWND combo, ListInfo *info);

struct SpinInfo {
  std::vector<std::string> items;
  LONG index;  // the shown item
};
bool QuerySpin(HWND spin, SpinInfo *info);

struct MleInfo {
  std::string text;  // lines end in "\r\n" or "\n" as inserted
  ULONG anchor;      // selection, byte offsets into text
  ULONG cursor;      // the insertion point
  ULONG line_count;
  ULONG serial;  // the number of the text's latest edit
};
bool QueryMle(HWND mle, MleInfo *info);

/// A multi-line field's latest change without its whole text: the edits that
/// made it, in order, the last of them numbered serial (a display that has
/// followed the text up to serial - edits.size() applies them, any other
/// reads the whole text), and the selection now.
struct MleChange {
  ULONG serial;
  std::vector<MleEdit> edits;
  ULONG anchor;
  ULONG cursor;
};
bool QueryMleChange(HWND mle, MleChange *change);

struct NotebookPageInfo {
  ULONG id;
  USHORT style;  // BKA_ attributes given at insertion
  std::string tab_text;
  HWND window;  // 0 until BKM_SETPAGEWINDOWHWND
};
struct NotebookInfo {
  std::vector<NotebookPageInfo> pages;  // in notebook order
  ULONG top_page;                       // 0 when there is no page
  RECTL page_area;                      // in the notebook's coordinates
  RECTL button_area;                    // empty without BKS_BUTTONAREA
  // The top page's notebook buttons in template order; the display places
  // them in the button area itself.
  std::vector<HWND> buttons;
};
bool QueryNotebook(HWND notebook, NotebookInfo *info);

struct FrameInfo {
  ULONG frame_flags;  // FCF_
  ULONG state;        // SWP_MINIMIZE, SWP_MAXIMIZE, SWP_HIDE as WinQueryWindowPos gives them
  HPOINTER icon;      // 0: none
  HWND client;
  bool active;
  pm::WindowRect restore;  // the normal geometry
  ULONG open_count;        // grows with each SC_OPEN: the display raises the frame
  // From the frame's resource module (pm_types.h), empty where it has none.
  std::string open_text, close_text, language;
  std::string tray_text;  // WinSetTrayText's lines, empty for none
};
bool QueryFrame(HWND frame, FrameInfo *info);

/// The pointer resource behind a handle from WinLoadPointer; null if none.
const PointerResource *QueryPointer(HPOINTER pointer);

struct HelpPanelInfo {
  ULONG id;
  std::string title;
  std::vector<std::string> paragraphs;
};
struct HelpInfo {
  std::string window_title;
  std::string library;  // the file it was read from
  HWND frame;           // associated frame, 0 if none
  ULONG shown_panel;    // 0 when no panel is shown
  HelpPanelInfo panel;  // the shown panel
};
bool QueryHelp(HWND help, HelpInfo *info);

/// Font metrics for dialog units and the desktop's size, as the display
/// knows them; set before the program creates windows. Defaults: 8 by 16
/// pixel characters on a 1024 by 768 desktop.
void SetDisplayMetrics(LONG average_char_width, LONG char_height, LONG desktop_cx, LONG desktop_cy);
