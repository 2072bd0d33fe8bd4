// SPDX-License-Identifier: GPL-2.0-or-later
// What a message box's style asks for, as plain data: the buttons in their
// order with the answer each gives, the answer of a box closed without a
// press, and the icon. The Qt display builds its box from this, so that the
// mapping can be checked without a window.
//
// Thread rules: pure data and functions; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "platform/pm/pm_types.h"

namespace kivro_qt {

/// A message box button. Enter is drawn as an OK button under its own text.
enum class BoxButton { kOk, kEnter, kCancel, kRetry, kAbort, kIgnore, kYes, kNo };

/// A button and the MBID_ answer a press of it gives.
struct BoxChoice {
  BoxButton button;
  ULONG answer;
};

/// The buttons of one button style (the MB_ value under the button mask).
struct BoxButtons {
  ULONG style;
  std::array<BoxChoice, 3> choices;  // the first is the default button
  std::size_t count;
  ULONG closed_answer;  // closed without a press: its Cancel, else its first button
  std::span<const BoxChoice> shown() const { return {choices.data(), count}; }
};

/// The buttons a message box style shows; a button style of no row shows OK.
const BoxButtons &ButtonsForStyle(ULONG style);

/// The icon a message box style's icon bits ask for.
enum class BoxIcon { kNone, kHand, kQuestion, kExclamation, kAsterisk };
BoxIcon IconForStyle(ULONG style);

}  // namespace kivro_qt
