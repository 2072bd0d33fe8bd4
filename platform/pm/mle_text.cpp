#include "platform/pm/mle_text.h"

#include <algorithm>

namespace pm {
namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

ULONG ToBoundary(const std::string &text, ULONG offset) {
  offset = std::min<ULONG>(offset, static_cast<ULONG>(text.size()));
  while (offset > 0 && offset < text.size() && IsContinuation(text[offset])) --offset;
  return offset;
}

ULONG CountNewlines(std::string_view text) {
  return static_cast<ULONG>(std::count(text.begin(), text.end(), '\n'));
}

// Drops the lines beyond line_limit farthest from [first, end) of the text.
void CapLines(MleText &mle, size_t first, size_t end, ULONG line_limit) {
  ULONG lines = MleLineCount(mle);
  if (line_limit == 0 || lines <= line_limit) return;
  ULONG excess = lines - line_limit;
  const std::string_view all(mle.text);
  ULONG first_line = CountNewlines(all.substr(0, first));
  size_t last_char = end > first ? end - 1 : first;
  ULONG last_line = CountNewlines(all.substr(0, std::min(last_char, all.size())));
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
    // Keep the first (lines - drop_bottom) lines.
    ULONG keep = lines - drop_bottom;
    size_t pos = 0;
    for (ULONG i = 0; i < keep; ++i) pos = mle.text.find('\n', pos) + 1;
    mle.newlines -= CountNewlines(std::string_view(mle.text).substr(pos));
    mle.text.erase(pos);
  }
  if (drop_top > 0) {
    size_t pos = 0;
    for (ULONG i = 0; i < drop_top; ++i) pos = mle.text.find('\n', pos) + 1;
    mle.text.erase(0, pos);
    mle.newlines -= drop_top;
    mle.anchor = mle.anchor > pos ? static_cast<ULONG>(mle.anchor - pos) : 0;
    mle.cursor = mle.cursor > pos ? static_cast<ULONG>(mle.cursor - pos) : 0;
  }
  mle.anchor = ToBoundary(mle.text, mle.anchor);
  mle.cursor = ToBoundary(mle.text, mle.cursor);
}

}  // namespace

ULONG MleLineCount(const MleText &mle) {
  return mle.newlines + (!mle.text.empty() && mle.text.back() != '\n' ? 1 : 0);
}

void MleSetSelection(MleText &mle, ULONG anchor, ULONG cursor) {
  mle.anchor = ToBoundary(mle.text, anchor);
  mle.cursor = ToBoundary(mle.text, cursor);
}

ULONG MleInsert(MleText &mle, std::string_view text, ULONG line_limit) {
  ULONG lo = std::min(mle.anchor, mle.cursor);
  ULONG hi = std::max(mle.anchor, mle.cursor);
  mle.newlines -= CountNewlines(std::string_view(mle.text).substr(lo, hi - lo));
  mle.text.replace(lo, hi - lo, text);
  mle.newlines += CountNewlines(text);
  mle.anchor = mle.cursor = lo + static_cast<ULONG>(text.size());
  CapLines(mle, lo, lo + text.size(), line_limit);
  return static_cast<ULONG>(text.size());
}

void MleSetText(MleText &mle, std::string_view text, ULONG line_limit) {
  mle.text.assign(text);
  mle.newlines = CountNewlines(text);
  mle.anchor = mle.cursor = 0;
  CapLines(mle, 0, mle.text.size(), line_limit);
  mle.anchor = mle.cursor = 0;
}

}  // namespace pm
