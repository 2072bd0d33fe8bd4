// SPDX-License-Identifier: GPL-2.0-or-later
// Entry fields: a one-line text within a limit, notifying their owner.
#include "platform/base/utf8_cut.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/window_table.h"

namespace pm {

// With a limit of 3 and "abc" in the field, setting "abcd" is cut back to "abc": the display is
// told to redraw, but the changed flag stays as it was and the owner gets no EN_CHANGE.
void SetEntryText(HWND field, const std::string &text) {
  Window *w = FindWindow(field);
  if (w == nullptr) return;
  std::string value = text.substr(0, Utf8Cut(text, w->text_limit));
  if (value == w->text) {
    // Text beyond the limit was refused: the display shows what is kept.
    if (value.size() != text.size()) Notify(field, DisplayChange::kText);
    return;
  }
  w->text = std::move(value);
  w->changed = true;
  Notify(field, DisplayChange::kText);
  // Sent last, when the new text and the changed flag are already stored for an owner that asks
  // for them.
  NotifyOwner(field, EN_CHANGE, MPFROMHWND(field));
}

MRESULT EntryFieldProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window *w = FindWindow(hwnd);
  if (w == nullptr) return 0;
  switch (msg) {
    case WM_SETFOCUS: NotifyOwner(hwnd, mp2 != 0 ? EN_SETFOCUS : EN_KILLFOCUS, MPFROMHWND(hwnd)); return 0;
    // A lower limit trims the text at once, without setting the changed flag or sending EN_CHANGE.
    case EM_SETTEXTLIMIT: {
      w->text_limit = SHORT1FROMMP(mp1);
      size_t keep = Utf8Cut(w->text, w->text_limit);
      if (keep < w->text.size()) {
        w->text.resize(keep);
        Notify(hwnd, DisplayChange::kText);
      }
      return TRUE;
    }
    case EM_QUERYTEXTLIMIT: return static_cast<MRESULT>(w->text_limit);
    // Asking clears the flag, so a second query returns FALSE until SetEntryText stores a
    // different text.
    case EM_QUERYCHANGED: {
      bool changed = w->changed;
      w->changed = false;
      return changed ? TRUE : FALSE;
    }
    default: return 0;
  }
}

}  // namespace pm
