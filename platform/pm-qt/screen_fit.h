// SPDX-License-Identifier: GPL-2.0-or-later
// Where a frame goes on the screens there are now: pure arithmetic, tested
// without a display.
//
// The window system's desktop coordinates have their origin at the bottom
// left of the desktop, y upward. A frame's x and y are in the screens' own
// device pixels, which a scale change (QT_SCALE_FACTOR, a screen's device
// pixel ratio) leaves alone, so a saved place keeps its meaning; its size is
// in Qt's device-independent pixels, which keep room for the same content at
// any scale. Qt's screen geometry is device-independent, each screen's top
// left in device pixels.
//
// A place is kept only where the frame's title bar lands on a screen that
// exists now; otherwise the frame goes onto the nearest screen. A frame
// larger than the screen's free area is shrunk to it and moved onto it.
#pragma once

#include <vector>

#include "platform/pm-qt/layout.h"

namespace kivro_qt {

/// One screen as Qt gives it: geometry and free area (without panels) in
/// device-independent pixels, and its device pixel ratio.
struct ScreenArea {
  TopLeftRect geometry;
  TopLeftRect available;
  double ratio = 1.0;
};

/// The desktop's height in device pixels: the lowest bottom edge of the screens.
LONG DesktopDeviceHeight(const std::vector<ScreenArea> &screens);

/// Where a frame is shown: its outer rectangle in device-independent pixels
/// and the screen it is on.
struct FramePlacement {
  TopLeftRect outer;
  int screen = -1;      // index into the screens; -1 when there are none
  bool fitted = false;  // moved or shrunk to fit a screen
};

/// Places a frame whose desktop place is x, y (device pixels) and whose
/// outer size is cx, cy (device-independent), with a title bar title_cy
/// high, on the screens; moved and shrunk to fit only when fit is true.
FramePlacement PlaceFrame(const std::vector<ScreenArea> &screens, LONG x, LONG y, LONG cx, LONG cy, LONG title_cy,
                          bool fit = true);

/// The reverse: the desktop place (device pixels) of a frame shown at outer
/// on screen.
void DesktopPlaceOf(const std::vector<ScreenArea> &screens, int screen, const TopLeftRect &outer, LONG *x, LONG *y);

}  // namespace kivro_qt
