// SPDX-License-Identifier: GPL-2.0-or-later
// Pure conversions between the window system's geometry and texts and what
// the Qt display draws: desktop coordinates, frame decorations, the place of a
// control within its parent, mnemonics, and offsets into a multi-line field.
//
// Nothing here touches a widget, so every rule can be checked on its own.
// Thread rules: pure functions; any thread.
// REQUIRES: sizes are not negative.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/pm/pm_types.h"

namespace kivro_qt {

/// A rectangle with the origin at the top left and y downward, as Qt has it.
struct TopLeftRect {
  LONG x = 0;
  LONG y = 0;
  LONG width = 0;
  LONG height = 0;
  bool operator==(const TopLeftRect &) const = default;
};

/// Converts a frame's outer rectangle in desktop coordinates (origin bottom
/// left, y upward) to the top-left place on a screen desktop_cy pixels high.
TopLeftRect DesktopToScreen(LONG x, LONG y, LONG cx, LONG cy, LONG desktop_cy);

/// The reverse: a top-left outer rectangle to desktop x and y.
void ScreenToDesktop(const TopLeftRect &outer, LONG desktop_cy, LONG *x, LONG *y);

/// The decorations the window system reserves around a frame's client.
struct Decorations {
  LONG border = 0;     // left, right and bottom, and above the title bar
  LONG title_bar = 0;  // the title bar's height, 0 without one
};
Decorations FrameDecorations(ULONG frame_flags);

/// The client size for a frame's outer size, and back.
void ClientSizeOf(const Decorations &d, LONG outer_cx, LONG outer_cy, LONG *cx, LONG *cy);
void OuterSizeOf(const Decorations &d, LONG client_cx, LONG client_cy, LONG *cx, LONG *cy);

/// Where a one-line control goes: its template rectangle (x, top, cx, cy in
/// pixels from the parent's top left) grown to the height the widget needs to
/// show its text whole, around the same middle, so that rows spaced by the
/// template stay apart. A rectangle already high enough stays as it is.
TopLeftRect RowPlacement(LONG x, LONG top, LONG cx, LONG cy, LONG needed_height);

/// How far a row control may grow above and below its template rectangle:
/// up to the half-way line to the nearest other control that shares columns
/// with it, so that two neighbours growing into one gap stay apart.
struct RowRoom {
  LONG above = kUnboundedRoom;
  LONG below = kUnboundedRoom;
  static constexpr LONG kUnboundedRoom = 1 << 20;
  bool operator==(const RowRoom &) const = default;
};
RowRoom RoomAround(const TopLeftRect &self, const std::vector<TopLeftRect> &others);

/// The height a row control of template height cy takes: the height it
/// needs, held to its room (the same on both sides, so that the rows keep
/// their middles and their labels' text lines), but never less than the
/// least height that shows its text, nor less than cy.
LONG RowHeight(LONG cy, LONG needed_height, LONG least_height, const RowRoom &room);

/// A control on a dialog, for pairing fields with the texts that label them.
struct LabelPlace {
  TopLeftRect rect;  // its template rectangle, from the dialog's top left
  bool is_label;     // a text that can label a field (static text, radio button, check box)
  bool wants_label;  // a field, list, spin button or multi-line field
};

/// For each control that wants a label, the index of the one that labels it,
/// as a reader pairs them: the nearest label to its left in its row, else
/// the nearest label just above it; -1 for none and for the others.
std::vector<int> PairLabels(const std::vector<LabelPlace> &controls);

/// The order in which a reader meets the controls: row by row from the top,
/// left to right within a row. Two controls share a row when each one's
/// middle lies within the other (a group box around a row shares none).
std::vector<int> ReadingOrder(const std::vector<TopLeftRect> &rects);

/// For each control, the index of the group box among groups whose frame
/// holds the control's middle (the innermost), or -1.
std::vector<int> ContainingGroups(const std::vector<TopLeftRect> &groups, const std::vector<TopLeftRect> &controls);

/// A control's text with "~x" mnemonic marks as a Qt button text: "~" becomes
/// "&" and a literal "&" becomes "&&". A "~" at the end is dropped.
std::string MnemonicToQt(std::string_view text);

/// A text with "~" marks and no mnemonic: the marks are removed.
std::string StripMnemonic(std::string_view text);

/// A multi-line field's text as the display shows it: "\r\n" line ends become "\n".
std::string MleDisplayText(std::string_view core_text);

/// The byte offset in the core's text (UTF-8, "\r\n" or "\n" line ends) of
/// the display's cursor position (UTF-16 code units over MleDisplayText).
ULONG MleByteOffset(std::string_view core_text, LONG display_position);

/// The display's cursor position for a byte offset into the core's text; an
/// offset inside a character or inside "\r\n" goes to the start of it.
LONG MleDisplayPosition(std::string_view core_text, ULONG byte_offset);

/// The same position counted back from the end of a text that takes
/// display_length positions, at a cost that follows the bytes behind the
/// offset: for offsets near the end of a long text.
LONG MleDisplayPositionFromEnd(std::string_view core_text, ULONG byte_offset, LONG display_length);

/// What turns an old text into a new one: keep `prefix` bytes, replace the
/// `removed` bytes after them with `inserted`. Prefix and suffix are whole
/// UTF-8 characters and never split a "\r\n".
struct TextEdit {
  std::size_t prefix = 0;
  std::size_t removed = 0;
  std::string inserted;
  bool operator==(const TextEdit &) const = default;
};
TextEdit DiffTexts(std::string_view old_text, std::string_view new_text);

}  // namespace kivro_qt
