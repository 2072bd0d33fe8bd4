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
// Thread rules: plain data, no shared state.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/platform_types.h"

namespace pm {

struct MleText {
  std::string text;
  ULONG anchor = 0;
  ULONG cursor = 0;
  ULONG newlines = 0;  // "\n" in text, kept as text changes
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
