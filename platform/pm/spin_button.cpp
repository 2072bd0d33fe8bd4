// SPDX-License-Identifier: GPL-2.0-or-later
// The spin button over an array of texts. Typed text waits until the spin
// button loses the focus or is queried; it then picks the item it matches,
// and text that matches no item reverts to the shown item.
#include <cstring>

#include "platform/pm/pm_win.h"
#include "platform/pm/window_table.h"

namespace pm {
namespace {

// Keeps a list of texts, the index of the current one and the text on show, which differs from the
// current item only while spin_typed is set. ApplySpinText settles such typed text, and
// SpinButtonProc calls it on focus loss, on a query that allows it and before a spin. Code that
// changes the index or the items calls ShowItem afterwards, which brings the text back in line and
// drops pending typing.
void ShowItem(Window &w) {
  w.spin_typed = false;
  w.text = w.items.empty() ? std::string() : w.items[static_cast<size_t>(w.spin_index)];
}

}  // namespace

// Returns true if nothing was pending or the text equals an item exactly, case included; of
// duplicates the first wins. Without revert, unmatched text stays on show and pending, so a later
// call can settle it.
bool ApplySpinText(Window &spin, bool revert) {
  if (!spin.spin_typed) return true;
  for (size_t i = 0; i < spin.items.size(); ++i) {
    if (spin.items[i] == spin.text) {
      spin.spin_index = static_cast<LONG>(i);
      ShowItem(spin);
      return true;
    }
  }
  if (revert) ShowItem(spin);
  return false;
}

MRESULT SpinButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window *w = FindWindow(hwnd);
  if (w == nullptr) return 0;
  switch (msg) {
    case WM_SETFOCUS:
      if (mp2 != 0) {
        NotifyOwner(hwnd, SPBN_SETFOCUS, MPFROMHWND(hwnd));
      } else {
        // Saved beforehand because ApplySpinText clears the flag when it matches or reverts.
        bool was_typed = w->spin_typed;
        ApplySpinText(*w, true);
        if (was_typed) Notify(hwnd, DisplayChange::kSpin);
        NotifyOwner(hwnd, SPBN_KILLFOCUS, MPFROMHWND(hwnd));
      }
      return 0;
    case SPBM_SETARRAY: {
      auto texts = static_cast<const char *const *>(PVOIDFROMMP(mp1));
      ULONG count = static_cast<ULONG>(mp2);
      w->items.clear();
      for (ULONG i = 0; texts != nullptr && i < count; ++i) {
        // A null entry becomes an empty text, so later items keep the caller's indexes.
        w->items.emplace_back(texts[i] != nullptr ? texts[i] : "");
      }
      w->spin_index = 0;
      ShowItem(*w);
      Notify(hwnd, DisplayChange::kSpin);
      return TRUE;
    }
    case SPBM_SETCURRENTVALUE: {
      LONG index = LONGFROMMP(mp1);
      if (index < 0 || static_cast<size_t>(index) >= w->items.size()) return FALSE;
      w->spin_index = index;
      ShowItem(*w);
      Notify(hwnd, DisplayChange::kSpin);
      return TRUE;
    }
    case SPBM_QUERYVALUE: {
      USHORT size = SHORT1FROMMP(mp2);
      USHORT how = SHORT2FROMMP(mp2);
      bool valid = true;
      if (how != SPBQ_DONOTUPDATE && w->spin_typed) {
        valid = ApplySpinText(*w, how == SPBQ_ALWAYSUPDATE);
        Notify(hwnd, DisplayChange::kSpin);
      }
      void *storage = PVOIDFROMMP(mp1);
      if (storage != nullptr) {
        // Size 0 asks for the index, so storage must then have room for a LONG; any other size
        // asks for the item's text. Both are written even when the typed text matched nothing.
        if (size == 0) {
          LONG index = w->spin_index;
          std::memcpy(storage, &index, sizeof index);
        } else {
          CopyToBuffer(w->items.empty() ? std::string() : w->items[static_cast<size_t>(w->spin_index)], size,
                       static_cast<char *>(storage));
        }
      }
      return valid ? TRUE : FALSE;
    }
    case SPBM_SPINUP:
    case SPBM_SPINDOWN: {
      if (w->items.empty()) return FALSE;
      LONG n = static_cast<LONG>(w->items.size());
      // Reduced while still unsigned, so a huge count fits a LONG and can be negated.
      LONG steps = static_cast<LONG>(ULONGFROMMP(mp1) % static_cast<ULONG>(n));
      if (msg == SPBM_SPINDOWN) steps = -steps;
      ApplySpinText(*w, true);
      // C++ remainders can be negative, hence the added n. With 5 items, index 1 and 3 steps down:
      // (1 - 3) % 5 is -2, plus 5 is 3, so the spin wraps to index 3.
      w->spin_index = ((w->spin_index + steps) % n + n) % n;
      ShowItem(*w);
      Notify(hwnd, DisplayChange::kSpin);
      return TRUE;
    }
    case SPBM_SETTEXTLIMIT: w->text_limit = SHORT1FROMMP(mp1); return TRUE;
    default: return 0;
  }
}

}  // namespace pm
