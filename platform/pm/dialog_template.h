// SPDX-License-Identifier: GPL-2.0-or-later
// Dialog templates turned into plain layouts, before any window exists.
//
// A template holds dialog units from the dialog's lower-left corner; the
// layout holds pixels. A horizontal unit is a quarter of the average
// character width, a vertical unit an eighth of the character height. Both
// edges of a rectangle (x and x + cx, y and y + cy) are rounded to the
// nearest pixel and the size is their difference, so rectangles that touch
// in a template touch in pixels, without a shared row. Each control also gets its distance from the
// dialog's top edge, which is where a display that lays out from the top left
// puts it, its group (WS_GROUP starts a new one) and its place in the tab
// order (WS_TABSTOP controls in template order).
// Thread rules: pure functions.
#pragma once

#include <string>
#include <vector>

#include "platform/pm/resource_types.h"
#include "platform/pm/window_query.h"

namespace pm {

struct FontMetrics {
  LONG average_char_width;
  LONG char_height;
};

struct ControlLayout {
  WindowKind kind;
  USHORT id;
  std::string text;
  ULONG style;
  WindowRect rect;  // pixels from the dialog's lower left
  LONG top;         // pixels from the dialog's top edge to the control's
  int group;        // 0 for the controls before the first WS_GROUP
  int tab_index;    // -1 when not a tab stop
};

struct DialogLayout {
  USHORT id;
  std::string text;
  ULONG style;
  WindowRect rect;                      // the dialog in its parent, pixels
  std::vector<ControlLayout> controls;  // template order
};

/// A position in dialog units as pixels, rounded to the nearest (halves away
/// from zero).
LONG DialogUnitsToPixelsX(LONG units, const FontMetrics &metrics);
LONG DialogUnitsToPixelsY(LONG units, const FontMetrics &metrics);
/// The reverse: pixels as dialog units, rounded to the nearest.
/// REQUIRES: metrics above 0.
LONG PixelsToDialogUnitsX(LONG pixels, const FontMetrics &metrics);
LONG PixelsToDialogUnitsY(LONG pixels, const FontMetrics &metrics);

/// A span of dialog units, a position and a size, in pixels.
struct PixelSpan {
  LONG pos;
  LONG size;  // the converted far edge minus the converted position
};
/// REQUIRES: size >= 0.
PixelSpan DialogSpanToPixelsX(LONG pos, LONG size, const FontMetrics &metrics);
PixelSpan DialogSpanToPixelsY(LONG pos, LONG size, const FontMetrics &metrics);

/// Converts a template. False with a message naming the template and item
/// when it is damaged: no items, item 0 not a WC_FRAME, a missing or unknown
/// window class, a negative size.
bool BuildDialogLayout(const DialogTemplate &dialog, const FontMetrics &metrics, DialogLayout *layout,
                       std::string *error);

}  // namespace pm
