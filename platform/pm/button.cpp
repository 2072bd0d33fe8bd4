// SPDX-License-Identifier: GPL-2.0-or-later
// Push buttons, radio buttons and check boxes.
#include "platform/pm/pm_win.h"
#include "platform/pm/window_table.h"

namespace pm {
namespace {

// Masks the style down to its primary bits first, so flags such as WS_GROUP in the same word
// cannot hide a match.
bool IsAutoRadio(const Window &w) { return (w.style & BS_PRIMARYSTYLES) == BS_AUTORADIOBUTTON; }

// Reports kCheck only for a real change, so storing the value already held causes no display
// update.
void StoreCheck(Window *w, ULONG check) {
  if (w->check == check) return;
  w->check = check;
  Notify(w->hwnd, DisplayChange::kCheck);
}

}  // namespace

// The siblings of a control's group: from the nearest WS_GROUP at or before
// it up to the next WS_GROUP.
std::vector<HWND> ControlGroup(const Window &w) {
  // With siblings A (WS_GROUP), B, C and D (WS_GROUP), asking for C walks back to A, then collects
  // A, B and C and stops at D. A window whose parent is not found forms a group of its own.
  std::vector<HWND> group;
  Window *parent = FindWindow(w.parent);
  if (parent == nullptr) return {w.hwnd};
  const std::vector<HWND> &siblings = parent->children;
  size_t at = 0;
  while (at < siblings.size() && siblings[at] != w.hwnd) ++at;
  size_t first = at;
  // Without a WS_GROUP at or before the control, the walk ends at index 0 and the group starts
  // with the parent's first child.
  while (first > 0) {
    Window *s = FindWindow(siblings[first]);
    if (s != nullptr && (s->style & WS_GROUP) != 0) break;
    --first;
  }
  for (size_t i = first; i < siblings.size(); ++i) {
    Window *s = FindWindow(siblings[i]);
    if (s == nullptr) continue;
    // The first member normally carries WS_GROUP itself, so only a later one ends the group.
    if (i > first && (s->style & WS_GROUP) != 0) break;
    group.push_back(siblings[i]);
  }
  return group;
}

void SetButtonCheck(HWND button, ULONG check) {
  Window *w = FindWindow(button);
  if (w == nullptr) return;
  StoreCheck(w, check);
  // Only checking an automatic radio button clears the others; unchecking one touches nothing
  // else, so a group can end up with none checked. The new check is stored and reported before the
  // old one is cleared.
  if (check != 0 && w->kind == WindowKind::kRadioButton && IsAutoRadio(*w)) {
    for (HWND other : ControlGroup(*w)) {
      Window *o = FindWindow(other);
      if (o != nullptr && other != button && o->kind == WindowKind::kRadioButton && IsAutoRadio(*o)) {
        StoreCheck(o, 0);
      }
    }
  }
}

// A push button sends its message straight to the owner and changes no state. Radio buttons and
// check boxes update their check before BN_CLICKED, so an owner that queries it in the handler
// reads the new state.
void ClickButton(HWND button, bool pointer) {
  Window *w = FindWindow(button);
  if (w == nullptr) return;
  const USHORT source_flags = pointer ? TRUE : FALSE;
  switch (w->kind) {
    case WindowKind::kPushButton: {
      ULONG msg = (w->style & BS_HELP) != 0 ? WM_HELP : WM_COMMAND;
      WinSendMsg(w->owner, msg, static_cast<MPARAM>(w->id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, source_flags));
      return;
    }
    case WindowKind::kRadioButton:
      if (IsAutoRadio(*w)) SetButtonCheck(button, 1);
      NotifyOwner(button, BN_CLICKED, MPFROMHWND(button));
      return;
    case WindowKind::kCheckBox:
      if ((w->style & BS_PRIMARYSTYLES) == BS_AUTOCHECKBOX) StoreCheck(w, w->check != 0 ? 0 : 1);
      NotifyOwner(button, BN_CLICKED, MPFROMHWND(button));
      return;
    default: return;
  }
}

MRESULT ButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM) {
  Window *w = FindWindow(hwnd);
  if (w == nullptr) return 0;
  switch (msg) {
    case BM_SETCHECK: {
      // Read before SetButtonCheck overwrites it, because the reply is the state before the
      // change.
      ULONG previous = w->check;
      SetButtonCheck(hwnd, SHORT1FROMMP(mp1) != 0 ? 1 : 0);
      return static_cast<MRESULT>(previous);
    }
    case BM_QUERYCHECK: return static_cast<MRESULT>(w->check);
    case BM_QUERYCHECKINDEX: {
      if (w->kind != WindowKind::kRadioButton) return -1;
      LONG index = 0;
      // The index counts radio buttons only: in a group of a text, an unchecked and a checked
      // radio button the answer is 1.
      for (HWND other : ControlGroup(*w)) {
        Window *o = FindWindow(other);
        if (o == nullptr || o->kind != WindowKind::kRadioButton) continue;
        if (o->check != 0) return index;
        ++index;
      }
      return -1;
    }
    case BM_CLICK: ClickButton(hwnd, false); return 0;
    default: return 0;
  }
}

}  // namespace pm
