// SPDX-License-Identifier: GPL-2.0-or-later
// The layout's state between its passes (see layout_state.h).
#include "platform/pm-qt/layout_state.h"

#include <algorithm>

namespace kivro_qt {

// Keeps the measures, the due flag and a table of place facts by window handle. Setters write the
// table directly; queries go through Of, whose null for an unknown handle makes them answer false
// or the standing place.
void LayoutState::SetMeasures(LONG char_height, LONG desktop_cy, bool report_positions) {
  char_height_ = char_height;
  desktop_cy_ = desktop_cy;
  report_positions_ = report_positions;
}

LONG LayoutState::RowCy(WindowKind kind, LONG cy) const {
  // With a line height of 16, a combination box 100 high counts as a row of 16.
  return kind == WindowKind::kComboBox ? std::min(cy, char_height_) : cy;
}

bool LayoutState::MarkDue() {
  if (due_) return false;
  due_ = true;
  return true;
}

void LayoutState::Add(HWND hwnd, bool fills_parent) { places_[hwnd] = Place{fills_parent, false, QRect()}; }

// Indexing creates a missing entry, so a call after Remove brings the handle back.
void LayoutState::SetFillsParent(HWND hwnd, bool fills_parent) { places_[hwnd].fills_parent = fills_parent; }

bool LayoutState::FillsParent(HWND hwnd) const {
  const Place *place = Of(hwnd);
  return place != nullptr && place->fills_parent;
}

void LayoutState::SetGrows(HWND hwnd, bool grows, const QRect &natural) {
  Place &place = places_[hwnd];
  place.grows = grows;
  // When growth ends the old natural place stays stored, but NeededPlace ignores it.
  if (grows) place.natural = natural;
}

bool LayoutState::Grows(HWND hwnd) const {
  const Place *place = Of(hwnd);
  return place != nullptr && place->grows;
}

QRect LayoutState::NeededPlace(HWND hwnd, const QRect &standing) const {
  const Place *place = Of(hwnd);
  return place != nullptr && place->grows ? place->natural : standing;
}

const LayoutState::Place *LayoutState::Of(HWND hwnd) const {
  auto it = places_.find(hwnd);
  return it != places_.end() ? &it->second : nullptr;
}

}  // namespace kivro_qt
