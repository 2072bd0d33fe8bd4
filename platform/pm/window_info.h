// SPDX-License-Identifier: GPL-2.0-or-later
// What the window system tells the display module about every window: its
// kind, place and flags. Plain data, so that it crosses the module boundary
// (display.h) as it is.
#pragma once

#include "platform/pm/pm_types.h"

enum class WindowKind : ULONG {
  kProgram,   // a window of a program class (a frame's client)
  kFrame,     // WinCreateStdWindow's frame
  kDialog,    // a dialog from a template
  kStatic,    // SS_TEXT
  kGroupBox,  // SS_GROUPBOX
  kEntryField,
  kPushButton,
  kRadioButton,
  kCheckBox,
  kComboBox,  // list-only combination box
  kSpinButton,
  kMle,  // multi-line entry field
  kNotebook,
  kHelpInstance,  // a help instance; its window is the display's help viewer
};

struct WindowInfo {
  HWND hwnd;
  WindowKind kind;
  HWND parent;  // HWND_DESKTOP for a top-level window
  HWND owner;
  ULONG id;
  ULONG style;
  // Pixels in the parent's coordinates, origin at its lower left, y upward.
  LONG x, y, cx, cy;
  // The distance from the parent's top edge to this window's top edge: the
  // place a display that lays out from the top left uses.
  LONG top;
  bool visible;  // the window's own flag (a notebook button: while its page is on top)
  bool enabled;
  bool focused;
  USHORT mnemonic;  // the lower-case letter marked "~" in the text, 0 if none
};
