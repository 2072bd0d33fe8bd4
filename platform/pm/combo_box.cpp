// SPDX-License-Identifier: GPL-2.0-or-later
// The list-only combination box: a list of texts and the shown text.
#include <cstring>

#include "platform/pm/pm_win.h"
#include "platform/pm/window_table.h"

namespace pm {

MRESULT ComboBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window *w = FindWindow(hwnd);
  if (w == nullptr) return 0;
  switch (msg) {
    case LM_INSERTITEM: {
      // The cast to SHORT turns 0xFFFF into -1; a negative position, or one past the end, appends
      // the item.
      auto at = static_cast<SHORT>(SHORT1FROMMP(mp1));
      const char *text = static_cast<const char *>(PVOIDFROMMP(mp2));
      // The cap keeps each item index within a positive SHORT, the type in which the other
      // messages read it back.
      if (text == nullptr || w->items.size() >= 0x7FFF) return LIT_ERROR;
      size_t index = (at < 0 || static_cast<size_t>(at) > w->items.size()) ? w->items.size() : static_cast<size_t>(at);
      w->items.insert(w->items.begin() + static_cast<std::ptrdiff_t>(index), text);
      // Keeps the selection on the same text: with item 2 selected, an insertion at 1 or 2 moves
      // it to 3, while one at 3 leaves it.
      if (w->selection != LIT_NONE && static_cast<size_t>(w->selection) >= index) ++w->selection;
      Notify(hwnd, DisplayChange::kListItems);
      return static_cast<MRESULT>(index);
    }
    case LM_QUERYITEMCOUNT: return static_cast<MRESULT>(w->items.size());
    case LM_QUERYITEMTEXT: {
      auto index = static_cast<SHORT>(SHORT1FROMMP(mp1));
      LONG size = SHORT2FROMMP(mp1);
      char *buffer = static_cast<char *>(PVOIDFROMMP(mp2));
      if (index < 0 || static_cast<size_t>(index) >= w->items.size()) {
        // Leaves the caller an empty string rather than old buffer contents when the index names
        // no item.
        if (buffer != nullptr && size > 0) buffer[0] = '\0';
        return 0;
      }
      return CopyToBuffer(w->items[static_cast<size_t>(index)], size, buffer);
    }
    case LM_SELECTITEM: {
      auto index = static_cast<SHORT>(SHORT1FROMMP(mp1));
      // Deselecting keeps the shown text; only picking a valid item replaces it. An index out of
      // range returns FALSE with nothing changed and no notification.
      if (index == LIT_NONE || mp2 == FALSE) {
        w->selection = LIT_NONE;
      } else if (index >= 0 && static_cast<size_t>(index) < w->items.size()) {
        w->selection = index;
        w->text = w->items[static_cast<size_t>(index)];
      } else {
        return FALSE;
      }
      Notify(hwnd, DisplayChange::kListItems);
      return TRUE;
    }
    case LM_QUERYSELECTION: return w->selection;
    case LM_DELETEALL:
      // The shown text survives here too; only the items and the selection go.
      w->items.clear();
      w->selection = LIT_NONE;
      Notify(hwnd, DisplayChange::kListItems);
      return TRUE;
    default: return 0;
  }
}

}  // namespace pm
