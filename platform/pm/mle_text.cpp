// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pm/mle_text.h"

#include <algorithm>

#include "platform/base/utf8_cut.h"

namespace pm {
namespace {

ULONG ToBoundary(const std::string &text, ULONG offset) { return static_cast<ULONG>(Utf8Cut(text, offset)); }

ULONG CountNewlines(std::string_view text) { return static_cast<ULONG>(std::count(text.begin(), text.end(), '\n')); }

/// Replaces text[offset, offset + removed) and records the edit.
void Edit(MleText &mle, std::size_t offset, std::size_t removed, std::string_view inserted) {
  if (removed == 0 && inserted.empty()) return;
  mle.newlines -= CountNewlines(std::string_view(mle.text).substr(offset, removed));
  mle.newlines += CountNewlines(inserted);
  mle.text.replace(offset, removed, inserted);
  ++mle.serial;
  mle.latest.push_back(MleEdit{static_cast<ULONG>(offset), static_cast<ULONG>(removed), std::string(inserted)});
}

/// The "\n" in the text before offset, counted from the nearer end.
ULONG NewlinesBefore(const MleText &mle, std::size_t offset) {
  const std::string_view all(mle.text);
  if (offset <= all.size() / 2) return CountNewlines(all.substr(0, offset));
  return mle.newlines - CountNewlines(all.substr(offset));
}

/// Where the first n lines end: behind their last "\n".
std::size_t EndOfFirstLines(const std::string &text, ULONG n) {
  std::size_t pos = 0;
  for (ULONG i = 0; i < n && pos < text.size(); ++i) {
    const std::size_t newline = text.find('\n', pos);
    pos = newline == std::string::npos ? text.size() : newline + 1;
  }
  return pos;
}

/// Where the last n lines begin, searched from the end.
std::size_t StartOfLastLines(const std::string &text, ULONG n) {
  std::size_t pos = text.size();
  if (n > 0 && !text.empty() && text.back() != '\n') {  // an unterminated last line
    const std::size_t newline = text.rfind('\n');
    pos = newline == std::string::npos ? 0 : newline + 1;
    --n;
  }
  for (; n > 0 && pos > 0; --n) {
    // pos stands behind a "\n"; the line it ends starts behind the one before.
    const std::size_t newline = pos >= 2 ? text.rfind('\n', pos - 2) : std::string::npos;
    pos = newline == std::string::npos ? 0 : newline + 1;
  }
  return pos;
}

// Drops the lines beyond line_limit farthest from [first, end) of the text.
void CapLines(MleText &mle, std::size_t first, std::size_t end, ULONG line_limit) {
  const ULONG lines = MleLineCount(mle);
  if (line_limit == 0 || lines <= line_limit) return;
  ULONG excess = lines - line_limit;
  const ULONG first_line = NewlinesBefore(mle, first);
  const std::size_t last_char = end > first ? end - 1 : first;
  ULONG last_line = NewlinesBefore(mle, std::min(last_char, mle.text.size()));
  if (last_line >= lines) last_line = lines - 1;
  ULONG above = first_line;
  ULONG below = lines - 1 - last_line;
  ULONG drop_top = 0, drop_bottom = 0;
  while (excess > 0) {
    if (below > 0 && below >= above) {
      --below;
      ++drop_bottom;
    } else if (above > 0) {
      --above;
      ++drop_top;
    } else {
      ++drop_bottom;  // the inserted text alone is too long: its own last lines go
    }
    --excess;
  }
  if (drop_bottom > 0) {
    const std::size_t pos = StartOfLastLines(mle.text, drop_bottom);
    Edit(mle, pos, mle.text.size() - pos, "");
  }
  if (drop_top > 0) {
    const std::size_t pos = EndOfFirstLines(mle.text, drop_top);
    Edit(mle, 0, pos, "");
    mle.anchor = mle.anchor > pos ? static_cast<ULONG>(mle.anchor - pos) : 0;
    mle.cursor = mle.cursor > pos ? static_cast<ULONG>(mle.cursor - pos) : 0;
  }
  mle.anchor = ToBoundary(mle.text, mle.anchor);
  mle.cursor = ToBoundary(mle.text, mle.cursor);
}

}  // namespace

ULONG MleLineCount(const MleText &mle) { return mle.newlines + (!mle.text.empty() && mle.text.back() != '\n' ? 1 : 0); }

void MleSetSelection(MleText &mle, ULONG anchor, ULONG cursor) {
  mle.anchor = ToBoundary(mle.text, anchor);
  mle.cursor = ToBoundary(mle.text, cursor);
}

ULONG MleInsert(MleText &mle, std::string_view text, ULONG line_limit) {
  const ULONG lo = std::min(mle.anchor, mle.cursor);
  const ULONG hi = std::max(mle.anchor, mle.cursor);
  mle.latest.clear();
  Edit(mle, lo, hi - lo, text);
  mle.anchor = mle.cursor = lo + static_cast<ULONG>(text.size());
  CapLines(mle, lo, lo + text.size(), line_limit);
  return static_cast<ULONG>(text.size());
}

void MleSetText(MleText &mle, std::string_view text, ULONG line_limit) {
  mle.latest.clear();
  Edit(mle, 0, mle.text.size(), text);
  mle.anchor = mle.cursor = 0;
  CapLines(mle, 0, mle.text.size(), line_limit);
  mle.anchor = mle.cursor = 0;
}

}  // namespace pm
