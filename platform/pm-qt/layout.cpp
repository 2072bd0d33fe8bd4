// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pm-qt/layout.h"

#include <algorithm>

#include "platform/base/utf8_cut.h"
#include "platform/pm/pm_win.h"

namespace kivro_qt {
namespace {

// UTF-16 code units of the character that starts with byte c: a surrogate
// pair for a four-byte character, else one unit (a byte that is not UTF-8
// shows as one replacement character).
LONG Utf16Units(unsigned char c) { return Utf8LeadLength(c) == 4 ? 2 : 1; }

// Bytes of the character (or line end) starting at text[i], and how many
// display positions it takes.
std::size_t StepAt(std::string_view text, std::size_t i, LONG *units) {
  const auto c = static_cast<unsigned char>(text[i]);
  // A "\r\n" is two bytes but one position, just as MleDisplayText turns it into a single '\n';
  // the offset conversions rely on the two agreeing.
  if (c == '\r') {
    *units = 1;
    return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
  }
  *units = Utf16Units(c);
  std::size_t n = 1;
  while (SplitsUtf8Character(text, i + n)) ++n;
  return n;
}

}  // namespace

// The y axis flips and the anchor moves from the bottom edge to the top: with desktop_cy 768, y
// 100 and cy 200 the top is 768 - 300 = 468. ScreenToDesktop takes that back to 768 - (468 + 200)
// = 100.
TopLeftRect DesktopToScreen(LONG x, LONG y, LONG cx, LONG cy, LONG desktop_cy) {
  return TopLeftRect{x, desktop_cy - (y + cy), cx, cy};
}

void ScreenToDesktop(const TopLeftRect &outer, LONG desktop_cy, LONG *x, LONG *y) {
  *x = outer.x;
  *y = desktop_cy - (outer.y + outer.height);
}

Decorations FrameDecorations(ULONG frame_flags) {
  Decorations d;
  // The tests run in order of precedence: with several border flags set, the sizing border wins
  // over the dialog border, and that over the thin one.
  if (frame_flags & FCF_SIZEBORDER) {
    d.border = kSizeBorderWidth;
  } else if (frame_flags & FCF_DLGBORDER) {
    d.border = kDlgBorderWidth;
  } else if (frame_flags & FCF_BORDER) {
    d.border = kThinBorderWidth;
  }
  if (frame_flags & FCF_TITLEBAR) d.title_bar = kTitleBarHeight;
  return d;
}

void ClientSizeOf(const Decorations &d, LONG outer_cx, LONG outer_cy, LONG *cx, LONG *cy) {
  *cx = outer_cx - 2 * d.border;
  *cy = outer_cy - 2 * d.border - d.title_bar;
  // A frame smaller than its decorations has an empty client, not a negative one. OuterSizeOf does
  // not undo this: with a border of 4, an outer width of 4 gives client 0, which converts back to
  // 8.
  if (*cx < 0) *cx = 0;
  if (*cy < 0) *cy = 0;
}

void OuterSizeOf(const Decorations &d, LONG client_cx, LONG client_cy, LONG *cx, LONG *cy) {
  *cx = client_cx + 2 * d.border;
  *cy = client_cy + 2 * d.border + d.title_bar;
}

TopLeftRect RowPlacement(LONG x, LONG top, LONG cx, LONG cy, LONG needed_height) {
  if (cy >= needed_height) return TopLeftRect{x, top, cx, cy};
  // The difference is negative here, so the top moves up by half the growth: top 100, cy 20 and a
  // needed height of 26 give top 97 and height 26, with the middle still at 110.
  return TopLeftRect{x, top + (cy - needed_height) / 2, cx, needed_height};
}

RowRoom RoomAround(const TopLeftRect &self, const std::vector<TopLeftRect> &others) {
  RowRoom room;
  for (const TopLeftRect &o : others) {
    const bool shares_columns = o.x < self.x + self.width && self.x < o.x + o.width;
    if (!shares_columns) continue;
    // Controls that overlap this one in the template leave it no room to
    // take; they are the template's own matter.
    if (o.y + o.height <= self.y) {
      // Halving lets both neighbours claim their share of one gap: 7 pixels give each 3, leaving
      // one between them. The minimum keeps the nearest control on each side; with none there, the
      // room stays kUnboundedRoom.
      room.above = std::min(room.above, (self.y - (o.y + o.height)) / 2);
    } else if (o.y >= self.y + self.height) {
      room.below = std::min(room.below, (o.y - (self.y + self.height)) / 2);
    }
  }
  return room;
}

LONG RowHeight(LONG cy, LONG needed_height, LONG least_height, const RowRoom &room) {
  if (needed_height <= cy) return cy;
  // Growth is the same on both sides, so the tighter side sets the limit. With cy 20, needed 30,
  // least 24 and room of 1 above and 5 below, fits is 22, but the least height lifts the result to
  // 24, beyond the room.
  const LONG fits = cy + 2 * std::min(room.above, room.below);
  return std::max({cy, std::min(needed_height, std::max(fits, least_height))});
}

std::string MnemonicToQt(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A literal '&' is doubled because Qt would read a single one as a mnemonic mark: "~Save &
    // E~xit" becomes "&Save && E&xit".
    if (text[i] == '&') {
      out += "&&";
    } else if (text[i] == '~') {
      if (i + 1 < text.size()) out += '&';
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string StripMnemonic(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '~') out += c;
  }
  return out;
}

std::string MleDisplayText(std::string_view core_text) {
  std::string out;
  out.reserve(core_text.size());
  for (std::size_t i = 0; i < core_text.size(); ++i) {
    // A lone '\r' becomes '\n' too; only a '\n' directly after it is swallowed, so "\r\n" does not
    // show as two line ends.
    if (core_text[i] == '\r') {
      out += '\n';
      if (i + 1 < core_text.size() && core_text[i + 1] == '\n') ++i;
    } else {
      out += core_text[i];
    }
  }
  return out;
}

ULONG MleByteOffset(std::string_view core_text, LONG display_position) {
  std::size_t i = 0;
  LONG position = 0;
  // In "a\r\nb" position 2 steps over 'a' and then both line end bytes, giving offset 3. A
  // position past the end gives the text's size, a negative one gives 0.
  while (i < core_text.size() && position < display_position) {
    LONG units = 0;
    const std::size_t step = StepAt(core_text, i, &units);
    if (position + units > display_position) break;  // inside a surrogate pair
    i += step;
    position += units;
  }
  return static_cast<ULONG>(i);
}

LONG MleDisplayPosition(std::string_view core_text, ULONG byte_offset) {
  std::size_t i = 0;
  LONG position = 0;
  while (i < core_text.size()) {
    LONG units = 0;
    const std::size_t step = StepAt(core_text, i, &units);
    // Only a step that ends at or before the offset counts. In "a\r\nb" offset 2 lies between '\r'
    // and '\n', so the walk stops after 'a' and returns 1.
    if (i + step > byte_offset) break;
    i += step;
    position += units;
  }
  return position;
}

LONG MleDisplayPositionFromEnd(std::string_view core_text, ULONG byte_offset, LONG display_length) {
  // Back to the start of the character or the "\r\n" that the offset is in,
  // where a count from the front stops too.
  std::size_t at = Utf8Cut(core_text, byte_offset);
  if (at > 0 && at < core_text.size() && core_text[at] == '\n' && core_text[at - 1] == '\r') --at;
  const std::string_view tail = core_text.substr(at);
  // Only the tail is walked, so display_length must be the position count of this same text. In
  // "a\r\nb", which takes 3 positions, offset 2 moves back to 1; the tail takes 2, and 3 - 2 = 1
  // matches the count from the front.
  return display_length - MleDisplayPosition(tail, static_cast<ULONG>(tail.size()));
}

std::vector<int> PairLabels(const std::vector<LabelPlace> &controls) {
  std::vector<int> labels(controls.size(), -1);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (!controls[i].wants_label) continue;
    const TopLeftRect &c = controls[i].rect;
    LONG best_left = -1, best_above = -1;
    for (std::size_t k = 0; k < controls.size(); ++k) {
      if (k == i || !controls[k].is_label) continue;
      const TopLeftRect &l = controls[k].rect;
      const LONG middle = l.y + l.height / 2;
      // The label's middle must fall in the field's rows; a field of height 0 counts as one pixel
      // high so that it can still match.
      const bool in_row = middle >= c.y && middle < c.y + std::max<LONG>(c.height, 1);
      if (in_row && l.x + l.width <= c.x + 1) {
        const LONG gap = c.x - (l.x + l.width);
        // The first label found in the row replaces one chosen from above, whatever the order of
        // the controls; after that a smaller gap wins, and on a tie the earlier index stays.
        if (labels[i] < 0 || best_left < 0 || gap < best_left) {
          labels[i] = static_cast<int>(k);
          best_left = gap;
        }
        continue;
      }
      const bool shares_columns = l.x < c.x + c.width && c.x < l.x + l.width;
      const LONG over = c.y - (l.y + l.height);
      // A label above must share columns and be no further away than its own height: one at y 10,
      // 16 high, is 4 pixels over a field at y 30 and qualifies.
      if (best_left < 0 && shares_columns && over >= -1 && over <= l.height && (best_above < 0 || over < best_above)) {
        labels[i] = static_cast<int>(k);
        best_above = over;
      }
    }
  }
  return labels;
}

namespace {

// Whether a's middle lies within b's rows.
bool WithinRows(const TopLeftRect &a, const TopLeftRect &b) {
  const LONG middle = a.y + a.height / 2;
  return middle >= b.y && middle < b.y + std::max<LONG>(b.height, 1);
}

}  // namespace

std::vector<int> ReadingOrder(const std::vector<TopLeftRect> &rects) {
  std::vector<int> by_top(rects.size());
  for (std::size_t i = 0; i < rects.size(); ++i) by_top[i] = static_cast<int>(i);
  // The sort is stable, so controls with equal tops keep their given order; the sort by x within a
  // row does the same for equal left edges.
  std::stable_sort(by_top.begin(), by_top.end(), [&](int a, int b) { return rects[a].y < rects[b].y; });
  std::vector<int> order;
  std::size_t row_start = 0;
  while (row_start < by_top.size()) {
    const TopLeftRect &first = rects[by_top[row_start]];
    std::size_t row_end = row_start + 1;
    while (row_end < by_top.size()) {
      const TopLeftRect &r = rects[by_top[row_end]];
      // Each candidate is compared with the row's first control, not the previous one, so a
      // staircase of small offsets can't drift into one long row. The first misfit ends the row
      // and starts the next.
      if (!WithinRows(r, first) || !WithinRows(first, r)) break;
      ++row_end;
    }
    std::vector<int> row(by_top.begin() + static_cast<std::ptrdiff_t>(row_start),
                         by_top.begin() + static_cast<std::ptrdiff_t>(row_end));
    std::stable_sort(row.begin(), row.end(), [&](int a, int b) { return rects[a].x < rects[b].x; });
    order.insert(order.end(), row.begin(), row.end());
    row_start = row_end;
  }
  return order;
}

std::vector<int> ContainingGroups(const std::vector<TopLeftRect> &groups, const std::vector<TopLeftRect> &controls) {
  std::vector<int> holder(controls.size(), -1);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const LONG x = controls[i].x + controls[i].width / 2;
    const LONG y = controls[i].y + controls[i].height / 2;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const TopLeftRect &r = groups[g];
      if (x < r.x || x >= r.x + r.width || y < r.y || y >= r.y + r.height) continue;
      const int best = holder[i];
      // The smallest area stands for the innermost group; equal areas keep the earlier one. A
      // group box that is also among the controls can come out as its own holder, which
      // PutIntoGroups avoids by skipping group boxes.
      if (best < 0 || r.width * r.height < groups[best].width * groups[best].height) holder[i] = static_cast<int>(g);
    }
  }
  return holder;
}

TextEdit DiffTexts(std::string_view old_text, std::string_view new_text) {
  const std::size_t limit = std::min(old_text.size(), new_text.size());
  std::size_t prefix = 0;
  while (prefix < limit && old_text[prefix] == new_text[prefix]) ++prefix;
  // Back off to a character boundary that does not split a "\r\n".
  auto splits = [&](std::string_view t, std::size_t at) {
    // The start and the end of a text are boundaries already; the early return also keeps t[at -
    // 1] and t[at] in range.
    if (at == 0 || at >= t.size()) return false;
    return SplitsUtf8Character(t, at) || (t[at - 1] == '\r' && t[at] == '\n');
  };
  while (prefix > 0 && (splits(old_text, prefix) || splits(new_text, prefix))) --prefix;

  std::size_t suffix = 0;
  // The suffix may not reach into the prefix. From "aa" to "aaa" the prefix is 2 and room 0;
  // without the limit the suffix would also match 2 bytes, and removed, being unsigned, would wrap
  // below zero.
  const std::size_t room = limit - prefix;
  while (suffix < room && old_text[old_text.size() - 1 - suffix] == new_text[new_text.size() - 1 - suffix]) {
    ++suffix;
  }
  // Different characters can end in the same byte, so a matching tail may begin inside one; it
  // shrinks until it starts on a boundary in both texts.
  while (suffix > 0 && (splits(old_text, old_text.size() - suffix) || splits(new_text, new_text.size() - suffix))) {
    --suffix;
  }
  TextEdit edit;
  edit.prefix = prefix;
  // From "cat" to "cart" the prefix is 2 and the suffix 1, so nothing is removed and "r" is
  // inserted.
  edit.removed = old_text.size() - prefix - suffix;
  edit.inserted = std::string(new_text.substr(prefix, new_text.size() - prefix - suffix));
  return edit;
}

}  // namespace kivro_qt
