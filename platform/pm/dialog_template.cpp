// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pm/dialog_template.h"

#include <cstring>

#include "platform/pm/window_table.h"

namespace pm {
namespace {

/// units * numerator / denominator, rounded to the nearest whole number, a
/// half away from zero. In integers: the program needs no maths library.
/// REQUIRES: denominator > 0.
LONG Scale(LONG units, LONG numerator, LONG denominator) {
  // Widened before multiplying, since the product of two LONG values may not fit a LONG.
  const long long product = static_cast<long long>(units) * numerator;
  const long long magnitude = product < 0 ? -product : product;
  // Adds half the denominator before the truncating division; doubling both sides keeps that half
  // exact for odd denominators. For 3 units at width 6 the product is 18, and (36 + 4) / 8 gives 5
  // for 4.5. Working on the magnitude makes -3 units give -5.
  const long long rounded = (2 * magnitude + denominator) / (2 * static_cast<long long>(denominator));
  return static_cast<LONG>(product < 0 ? -rounded : rounded);
}

// The index counts from the start of the template, so item 0 is the dialog frame and the first
// control is item 1.
std::string ItemName(const DialogTemplate &dialog, size_t index) {
  return "dialog template " + std::to_string(dialog.id) + ", item " + std::to_string(index);
}

}  // namespace

LONG DialogUnitsToPixelsX(LONG units, const FontMetrics &metrics) {
  return Scale(units, metrics.average_char_width, 4);
}

LONG DialogUnitsToPixelsY(LONG units, const FontMetrics &metrics) { return Scale(units, metrics.char_height, 8); }

LONG PixelsToDialogUnitsX(LONG pixels, const FontMetrics &metrics) {
  return Scale(pixels, 4, metrics.average_char_width);
}

LONG PixelsToDialogUnitsY(LONG pixels, const FontMetrics &metrics) { return Scale(pixels, 8, metrics.char_height); }

PixelSpan DialogSpanToPixelsX(LONG pos, LONG size, const FontMetrics &metrics) {
  const LONG start = DialogUnitsToPixelsX(pos, metrics);
  // At width 6, a span at 1 of size 1 runs from pixel 2 to 3, and its neighbour at 2 of size 1
  // from 3 to 5. Converting the size alone would make the first span 2 wide and overlap the
  // neighbour.
  return PixelSpan{start, DialogUnitsToPixelsX(pos + size, metrics) - start};
}

PixelSpan DialogSpanToPixelsY(LONG pos, LONG size, const FontMetrics &metrics) {
  const LONG start = DialogUnitsToPixelsY(pos, metrics);
  return PixelSpan{start, DialogUnitsToPixelsY(pos + size, metrics) - start};
}

// The frame and the sizes are checked before the layout is touched, but an unknown control class
// is found only while filling it. After a false return the layout may therefore be partly written
// and must not be used.
bool BuildDialogLayout(const DialogTemplate &dialog, const FontMetrics &metrics, DialogLayout *layout,
                       std::string *error) {
  if (dialog.items == nullptr || dialog.item_count == 0) {
    *error = "dialog template " + std::to_string(dialog.id) + " has no items";
    return false;
  }
  // Checks each item up front, because the class comparison below needs a non-null string and the
  // span conversions require sizes of 0 or more.
  for (size_t i = 0; i < dialog.item_count; ++i) {
    const DialogItem &item = dialog.items[i];
    if (item.window_class == nullptr) {
      *error = ItemName(dialog, i) + " has no window class";
      return false;
    }
    if (item.cx < 0 || item.cy < 0) {
      *error = ItemName(dialog, i) + " has a negative size";
      return false;
    }
  }
  const DialogItem &frame = dialog.items[0];
  if (std::strcmp(frame.window_class, WC_FRAME) != 0) {
    *error = ItemName(dialog, 0) + " is not the dialog frame (WC_FRAME)";
    return false;
  }
  layout->id = frame.id;
  layout->text = frame.text != nullptr ? frame.text : "";
  layout->style = frame.style;
  const PixelSpan frame_x = DialogSpanToPixelsX(frame.x, frame.cx, metrics);
  const PixelSpan frame_y = DialogSpanToPixelsY(frame.y, frame.cy, metrics);
  layout->rect = WindowRect{frame_x.pos, frame_y.pos, frame_x.size, frame_y.size};
  // A layout passed in again must not keep the controls of its previous template.
  layout->controls.clear();
  int group = 0;
  int tab = 0;
  for (size_t i = 1; i < dialog.item_count; ++i) {
    const DialogItem &item = dialog.items[i];
    ControlLayout c{};
    // A frame is a known class but is accepted only as item 0, so one among the controls is
    // refused like an unknown class.
    if (!KindOfPublicClass(item.window_class, item.style, &c.kind) || c.kind == WindowKind::kFrame) {
      *error = ItemName(dialog, i) + " has an unknown window class \"" + std::string(item.window_class) + "\"";
      return false;
    }
    // WS_GROUP on the first control does not advance the number, so groups start at 0 either way:
    // controls with the flag set, clear and set get 0, 0 and 1.
    if ((item.style & WS_GROUP) != 0 && i > 1) ++group;
    c.id = item.id;
    c.text = item.text != nullptr ? item.text : "";
    c.style = item.style;
    const PixelSpan span_x = DialogSpanToPixelsX(item.x, item.cx, metrics);
    const PixelSpan span_y = DialogSpanToPixelsY(item.y, item.cy, metrics);
    c.rect = WindowRect{span_x.pos, span_y.pos, span_x.size, span_y.size};
    // Needs the dialog's height in pixels, so the frame's rectangle has to be converted before
    // this loop.
    c.top = c.rect.TopIn(layout->rect.cy);
    c.group = group;
    // The counter advances only for tab stops, which keeps the order without gaps: a stop, a plain
    // control and a stop get 0, -1 and 1.
    c.tab_index = (item.style & WS_TABSTOP) != 0 ? tab++ : -1;
    layout->controls.push_back(std::move(c));
  }
  return true;
}

}  // namespace pm
