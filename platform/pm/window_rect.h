// SPDX-License-Identifier: GPL-2.0-or-later
// A window's place and size: the lower-left corner in its parent's
// coordinates (origin at the parent's lower left, y upward) and the size,
// in pixels.
// Thread rules: plain data.
#pragma once

#include "platform/base/platform_types.h"

namespace pm {

struct WindowRect {
  LONG x = 0, y = 0, cx = 0, cy = 0;

  bool SameCorner(const WindowRect &other) const { return x == other.x && y == other.y; }
  bool SameSize(const WindowRect &other) const { return cx == other.cx && cy == other.cy; }
  /// The distance from the top edge of a parent parent_cy pixels high to
  /// this rectangle's top edge.
  LONG TopIn(LONG parent_cy) const { return parent_cy - (y + cy); }
};

}  // namespace pm
