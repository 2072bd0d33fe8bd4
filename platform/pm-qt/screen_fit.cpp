// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pm-qt/screen_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kivro_qt {
namespace {

// Of a title bar on a screen, at least this much of its width (or all of a
// narrower one) and its whole height must be free to grab.
constexpr LONG kGripWidth = 48;

LONG Round(double v) { return static_cast<LONG>(std::lround(v)); }

// A device-independent coordinate on a screen in device pixels, and back:
// each screen keeps its top left in device pixels.
LONG ToDevice(LONG origin, LONG v, double ratio) { return origin + Round((v - origin) * ratio); }
LONG FromDevice(LONG origin, LONG v, double ratio) { return origin + Round((v - origin) / ratio); }

TopLeftRect Intersection(const TopLeftRect &a, const TopLeftRect &b) {
  const LONG left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const LONG right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
  if (right <= left || bottom <= top) return {};
  return {left, top, right - left, bottom - top};
}

// The frame's outer rectangle on screen s, device-independent.
TopLeftRect OnScreen(const ScreenArea &s, LONG desktop_cy, LONG x, LONG y, LONG cx, LONG cy) {
  const LONG device_top = desktop_cy - y - Round(cy * s.ratio);
  return {FromDevice(s.geometry.x, x, s.ratio), FromDevice(s.geometry.y, device_top, s.ratio), cx, cy};
}

bool TitleBarLands(const ScreenArea &s, const TopLeftRect &outer, LONG title_cy) {
  const TopLeftRect title{outer.x, outer.y, outer.width, std::max<LONG>(title_cy, 1)};
  const TopLeftRect free = Intersection(title, s.available);
  return free.height == title.height && free.width >= std::min(kGripWidth, title.width);
}

// The distance in device pixels from a point to a screen's free area.
double DistanceTo(const ScreenArea &s, double px, double py) {
  const TopLeftRect &a = s.available;
  const double left = ToDevice(s.geometry.x, a.x, s.ratio), top = ToDevice(s.geometry.y, a.y, s.ratio);
  const double right = left + a.width * s.ratio, bottom = top + a.height * s.ratio;
  const double dx = px < left ? left - px : (px > right ? px - right : 0);
  const double dy = py < top ? top - py : (py > bottom ? py - bottom : 0);
  return std::hypot(dx, dy);
}

// Shrinks the rectangle to the free area where it is larger and moves it
// the least way onto it.
TopLeftRect FitInto(const TopLeftRect &free, TopLeftRect r) {
  r.width = std::min(r.width, free.width);
  r.height = std::min(r.height, free.height);
  r.x = std::clamp(r.x, free.x, free.x + free.width - r.width);
  r.y = std::clamp(r.y, free.y, free.y + free.height - r.height);
  return r;
}

}  // namespace

LONG DesktopDeviceHeight(const std::vector<ScreenArea> &screens) {
  LONG bottom = 0;
  for (const ScreenArea &s : screens) {
    bottom = std::max(bottom, s.geometry.y + Round(s.geometry.height * s.ratio));
  }
  return bottom;
}

FramePlacement PlaceFrame(const std::vector<ScreenArea> &screens, LONG x, LONG y, LONG cx, LONG cy, LONG title_cy,
                          bool fit) {
  FramePlacement placement;
  if (screens.empty()) return placement;
  const LONG desktop_cy = DesktopDeviceHeight(screens);
  int chosen = -1;
  for (size_t i = 0; i < screens.size() && chosen < 0; ++i) {
    if (TitleBarLands(screens[i], OnScreen(screens[i], desktop_cy, x, y, cx, cy), title_cy)) {
      chosen = static_cast<int>(i);
    }
  }
  bool lands = chosen >= 0;
  if (!lands) {
    // The nearest screen to the frame's middle, in device pixels (taken at
    // the first screen's ratio: the frame is on none of them).
    const double ratio = screens[0].ratio;
    const double middle_x = x + cx * ratio / 2, middle_y = desktop_cy - y - cy * ratio / 2;
    double best = std::numeric_limits<double>::max();
    for (size_t i = 0; i < screens.size(); ++i) {
      const double d = DistanceTo(screens[i], middle_x, middle_y);
      if (d < best) {
        best = d;
        chosen = static_cast<int>(i);
      }
    }
  }
  const ScreenArea &s = screens[static_cast<size_t>(chosen)];
  const TopLeftRect shown = OnScreen(s, desktop_cy, x, y, cx, cy);
  const bool too_large = cx > s.available.width || cy > s.available.height;
  placement.screen = chosen;
  placement.outer = !fit || (lands && !too_large) ? shown : FitInto(s.available, shown);
  placement.fitted = !(placement.outer == shown);
  return placement;
}

void DesktopPlaceOf(const std::vector<ScreenArea> &screens, int screen, const TopLeftRect &outer, LONG *x, LONG *y) {
  if (screen < 0 || static_cast<size_t>(screen) >= screens.size()) {
    *x = outer.x;
    *y = -outer.y - outer.height;
    return;
  }
  const ScreenArea &s = screens[static_cast<size_t>(screen)];
  const LONG device_top = ToDevice(s.geometry.y, outer.y, s.ratio);
  *x = ToDevice(s.geometry.x, outer.x, s.ratio);
  *y = DesktopDeviceHeight(screens) - device_top - Round(outer.height * s.ratio);
}

}  // namespace kivro_qt
