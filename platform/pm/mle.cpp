// SPDX-License-Identifier: GPL-2.0-or-later
// The multi-line entry field: text, selection, insertion and its line cap.
#include "platform/pm/pm_win.h"
#include "platform/pm/window_table.h"

namespace pm {

// Answers a multi-line field's messages from the text state held in its window. Messages that
// change the state update it first and then notify the display, so the display finds the new
// state; queries only read.
MRESULT MleProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window *w = FindWindow(hwnd);
  if (w == nullptr) return 0;
  switch (msg) {
    case MLM_SETSEL:
      MleSetSelection(w->mle, ULONGFROMMP(mp1), ULONGFROMMP(mp2));
      Notify(hwnd, DisplayChange::kMleSelection);
      return TRUE;
    case MLM_QUERYSEL:
      switch (SHORT1FROMMP(mp1)) {
        // The anchor may lie behind the cursor: with anchor 9 and cursor 4 this gives 4 and
        // MLFQS_MAXSEL gives 9.
        case MLFQS_MINSEL: return std::min(w->mle.anchor, w->mle.cursor);
        case MLFQS_MAXSEL: return std::max(w->mle.anchor, w->mle.cursor);
        case MLFQS_ANCHORSEL: return w->mle.anchor;
        default: return w->mle.cursor;
      }
    case MLM_INSERT: {
      const char *text = static_cast<const char *>(PVOIDFROMMP(mp1));
      if (text == nullptr) return 0;
      // n is the full byte length of the text, even when the line cap drops some of it again.
      ULONG n = MleInsert(w->mle, text, kMleLineLimit);
      Notify(hwnd, DisplayChange::kMleText);
      Notify(hwnd, DisplayChange::kMleSelection);
      return static_cast<MRESULT>(n);
    }
    case MLM_QUERYTEXTLENGTH: return static_cast<MRESULT>(w->mle.text.size());
    case MLM_QUERYLINECOUNT: return static_cast<MRESULT>(MleLineCount(w->mle));
    case MLM_QUERYTEXT: return CopyToBuffer(w->mle.text, LONGFROMMP(mp2), static_cast<char *>(PVOIDFROMMP(mp1)));
    default: return 0;
  }
}

}  // namespace pm
