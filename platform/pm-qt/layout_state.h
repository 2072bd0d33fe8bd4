// SPDX-License-Identifier: GPL-2.0-or-later
// What the display's layout keeps between its passes: the display's measures
// (the font's line height, the desktop's height, whether windows can be
// placed), whether a layout pass is due, and for each control the place
// facts that the template alone does not give: whether it fills its parent,
// and whether it is a field that grows into its dialog's room, with its place
// without that room.
//
// Thread rules: UI thread only.
#pragma once

#include <unordered_map>

#include <QRect>

#include "platform/pm/pm_types.h"
#include "platform/pm/window_info.h"

namespace kivro_qt {

class LayoutState {
 public:
  /// Takes the display's measures, read as the display starts.
  void SetMeasures(LONG char_height, LONG desktop_cy, bool report_positions);
  /// The desktop's height in pixels, for converting frames' places.
  LONG desktop_cy() const { return desktop_cy_; }
  /// Whether the display places windows and reports where they stand
  /// (false on Wayland).
  bool report_positions() const { return report_positions_; }
  /// The height of a control's row in the template: a combination box's
  /// list drops below its line of text.
  LONG RowCy(WindowKind kind, LONG cy) const;

  /// Marks a layout pass as due; false when one is due already.
  bool MarkDue();
  /// The pass runs: none is due until the next change.
  void ClearDue() { due_ = false; }

  /// Starts a new control's place facts.
  void Add(HWND hwnd, bool fills_parent);
  /// Lets a control's place facts go.
  void Remove(HWND hwnd) { places_.erase(hwnd); }
  /// Lets every control's place facts go.
  void Clear() { places_.clear(); }
  /// Notes whether the control is sized with its parent.
  void SetFillsParent(HWND hwnd, bool fills_parent);
  /// Whether the control is sized with its parent.
  bool FillsParent(HWND hwnd) const;
  /// Notes whether the control grows into its dialog's room; natural is its
  /// place without that room.
  void SetGrows(HWND hwnd, bool grows, const QRect &natural);
  /// Whether the control grows into its dialog's room.
  bool Grows(HWND hwnd) const;
  /// The place that counts for what a page needs: a growing control's place
  /// without its room, any other control's place as it stands.
  QRect NeededPlace(HWND hwnd, const QRect &standing) const;

 private:
  struct Place {
    bool fills_parent = false;
    // A multi-line field on a dialog takes the dialog's room beyond what its
    // controls need; natural is its place without that room.
    bool grows = false;
    QRect natural;
  };
  const Place *Of(HWND hwnd) const;

  LONG char_height_ = 16;
  LONG desktop_cy_ = 768;
  bool report_positions_ = true;
  bool due_ = false;
  std::unordered_map<HWND, Place> places_;
};

}  // namespace kivro_qt
