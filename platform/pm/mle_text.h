// SPDX-License-Identifier: GPL-2.0-or-later
// The text of a multi-line entry field: insertion at the selection and the
// cap on the number of lines kept.
//
// Offsets are bytes into the UTF-8 text and never fall inside a character.
// A line ends with "\n" (a "\r" before it belongs to the line); a last line
// without one counts too. When an insert leaves more than the line limit,
// the lines farthest from the inserted text go: lines inserted at the top
// push the oldest out at the bottom, lines appended at the bottom push them
// out at the top. Should the inserted text alone exceed the limit, its own
// last lines go.
//
// Each change records its edits (the insertion and the lines it pushed out),
// numbered, so that a display can follow the text edit by edit instead of
// comparing whole texts. The cost of an insert depends on the inserted text
// and the lines it drops, not on the lines kept, beyond moving the bytes of
// the text once.
// Thread rules: plain data, no shared state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/platform_types.h"

/// One edit of a text: keep `offset` bytes, replace the `removed` bytes
/// behind them with `inserted`.
struct MleEdit {
  ULONG offset = 0;
  ULONG removed = 0;
  std::string inserted;
  bool operator==(const MleEdit &) const = default;
};

namespace pm {

struct MleText {
  std::string text;
  ULONG anchor = 0;
  ULONG cursor = 0;
  ULONG newlines = 0;  // "\n" in text, kept as text changes
  // Every edit of the text is numbered; the edits of the latest change are
  // kept, in order, the last of them numbered serial.
  ULONG serial = 0;
  std::vector<MleEdit> latest;
};

ULONG MleLineCount(const MleText &mle);

/// Sets the selection; both ends are kept within the text at character starts.
void MleSetSelection(MleText &mle, ULONG anchor, ULONG cursor);

/// Replaces the selection with text and leaves an empty selection right
/// behind it, then drops lines beyond line_limit. Returns the bytes inserted.
ULONG MleInsert(MleText &mle, std::string_view text, ULONG line_limit);

/// Replaces the whole text (the insertion point goes to the start).
void MleSetText(MleText &mle, std::string_view text, ULONG line_limit);

}  // namespace pm
