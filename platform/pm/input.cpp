// SPDX-License-Identifier: GPL-2.0-or-later
// The user's input turned into the messages the procedures receive.
#include "platform/pm/input.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "platform/base/utf8_cut.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/window_table.h"

using namespace pm;

namespace {

// The window and every window above it are enabled.
bool EnabledChain(HWND hwnd) {
  // Walks up through the parents, and one disabled ancestor is enough to refuse. A handle that is
  // not found ends the loop at once with true, so Actionable checks that the window exists first.
  for (Window *w = FindWindow(hwnd); w != nullptr; w = FindWindow(w->parent)) {
    if (!w->enabled) return false;
  }
  return true;
}

// A window the user can act on: it exists, is shown and enabled.
Window *Actionable(HWND hwnd) {
  Window *w = FindWindow(hwnd);
  if (w == nullptr || !w->visible || !EnabledChain(hwnd)) return nullptr;
  return w;
}

bool TakesFocus(const Window &w) {
  switch (w.kind) {
    case WindowKind::kStatic:
    case WindowKind::kGroupBox:
    case WindowKind::kHelpInstance: return false;
    // A read-only field that is a Tab stop takes the focus, to be selected
    // and copied.
    case WindowKind::kEntryField: return (w.style & ES_READONLY) == 0 || (w.style & WS_TABSTOP) != 0;
    default: return true;
  }
}

// The focus moves to hwnd; false when the procedures moved it elsewhere or
// destroyed the window meanwhile.
bool FocusTo(HWND hwnd) {
  // The procedures run inside this call and may destroy windows. A Window pointer fetched earlier
  // must not be used afterwards; callers look the handle up again.
  WinSetFocus(HWND_DESKTOP, hwnd);
  return FindWindow(hwnd) != nullptr;
}

bool IsButton(const Window &w) {
  return w.kind == WindowKind::kPushButton || w.kind == WindowKind::kRadioButton || w.kind == WindowKind::kCheckBox;
}

// A click as the pointer makes it.
bool PointerClick(HWND button) {
  Window *w = Actionable(button);
  if (w == nullptr || !IsButton(*w)) return false;
  // Once the focus has started to move the input counts as taken, so the result is true even when
  // the button vanished and no click follows.
  if ((w->style & BS_NOPOINTERFOCUS) == 0 && !FocusTo(button)) return true;
  ClickButton(button, true);
  return true;
}

// The dialog whose controls the keyboard reaches: the one holding the focus,
// or the top page of a notebook holding it.
HWND KeyboardScope() {
  HWND focus = TheCore().focus;
  Window *f = FindWindow(focus);
  if (f != nullptr && f->kind == WindowKind::kNotebook) {
    // A notebook that holds the focus itself has its pages below it, so searching upwards would
    // miss them; it is asked for its top page's window instead.
    return static_cast<HWND>(WinSendMsg(focus, BKM_QUERYPAGEWINDOWHWND, static_cast<MPARAM>(f->top_page), 0));
  }
  return AncestorOfKind(focus, WindowKind::kDialog);
}

// A virtual-key entry needs exactly the same Shift, Ctrl and Alt state, so one for plain F1
// ignores Shift+F1. A character entry compares only Ctrl and Alt, because the character itself
// already tells 'a' from 'A'.
bool AcceleratorMatches(const AcceleratorEntry &e, USHORT fs, USHORT key) {
  constexpr USHORT kModifiers = AF_SHIFT | AF_CONTROL | AF_ALT;
  if ((e.fs & AF_VIRTUALKEY) != 0) {
    return (fs & AF_VIRTUALKEY) != 0 && e.key == key && (e.fs & kModifiers) == (fs & kModifiers);
  }
  if ((e.fs & AF_CHAR) != 0 && (fs & AF_CHAR) != 0) {
    constexpr USHORT kCommand = AF_CONTROL | AF_ALT;
    return e.key == key && (e.fs & kCommand) == (fs & kCommand);
  }
  return false;
}

bool TryAccelerator(USHORT fs, USHORT key) {
  Core &core = TheCore();
  HWND frame = AncestorOfKind(core.focus, WindowKind::kFrame);
  if (frame == 0) frame = core.active_frame;
  Window *f = FindWindow(frame);
  if (f == nullptr || f->accel == nullptr || f->accel->entries == nullptr) return false;
  for (USHORT i = 0; i < f->accel->entry_count; ++i) {
    const AcceleratorEntry &e = f->accel->entries[i];
    if (AcceleratorMatches(e, fs, key)) {
      // The first matching entry wins. The function returns right after sending, since the
      // procedures may have destroyed the frame and its table with it.
      WinSendMsg(frame, WM_COMMAND, static_cast<MPARAM>(e.cmd), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
      return true;
    }
  }
  return false;
}

bool CanTabTo(HWND hwnd) {
  Window *w = Actionable(hwnd);
  return w != nullptr && (w->style & WS_TABSTOP) != 0 && TakesFocus(*w);
}

bool IsNotebookButton(const Window &w) {
  return w.kind == WindowKind::kPushButton && (w.style & BS_NOTEBOOKBUTTON) != 0;
}

// The radio button of a group that the Tab key stops at: the checked one,
// else the first that can take the focus.
bool IsRadioStop(const Window &radio) {
  // Hidden or disabled buttons are passed over, so when the checked one is unusable the first
  // usable one becomes the stop. With A, B and C usable and B checked, the loop ends at B and the
  // answer is true for B alone.
  HWND first = 0;
  for (HWND h : ControlGroup(radio)) {
    Window *o = Actionable(h);
    if (o == nullptr || o->kind != WindowKind::kRadioButton) continue;
    if (o->check != 0) return h == radio.hwnd;
    if (first == 0) first = h;
  }
  return first == radio.hwnd;
}

// The Tab key's stops in the dialog of the keyboard scope: on a notebook
// page the tabs come first and the button area's buttons last, left to right.
std::vector<HWND> TabStops(HWND scope) {
  std::vector<HWND> stops;
  Window *dlg = FindWindow(scope);
  if (dlg == nullptr) return stops;
  Window *parent = FindWindow(dlg->parent);
  const bool page = parent != nullptr && parent->kind == WindowKind::kNotebook;
  // The notebook's own handle stands for its tabs.
  if (page && Actionable(dlg->parent) != nullptr) stops.push_back(dlg->parent);
  std::vector<Window *> buttons;
  for (HWND child : dlg->children) {
    Window *c = Actionable(child);
    if (c == nullptr) continue;
    if (page && IsNotebookButton(*c)) {
      buttons.push_back(c);
    } else if (c->kind == WindowKind::kRadioButton ? IsRadioStop(*c) : CanTabTo(child)) {
      stops.push_back(child);
    }
  }
  // A stable sort keeps buttons with the same x in child order.
  std::stable_sort(buttons.begin(), buttons.end(),
                   [](const Window *a, const Window *b) { return a->rect.x < b->rect.x; });
  for (const Window *b : buttons) stops.push_back(b->hwnd);
  return stops;
}

bool TabKey(bool backward) {
  const std::vector<HWND> stops = TabStops(KeyboardScope());
  if (stops.empty()) return false;
  HWND focus = TheCore().focus;
  // A value equal to the size means that the focus is on none of the stops; Tab then enters at the
  // first one and Shift+Tab at the last.
  size_t at = stops.size();
  for (size_t i = 0; i < stops.size(); ++i) {
    if (stops[i] == focus) at = i;
  }
  size_t next;
  if (at == stops.size()) {
    next = backward ? stops.size() - 1 : 0;
  } else {
    // Adding size - 1 steps back without going below zero in unsigned arithmetic: with 4 stops,
    // back from 0 gives (0 + 3) % 4 = 3, and forward from 3 gives 4 % 4 = 0.
    next = backward ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
  }
  WinSetFocus(HWND_DESKTOP, stops[next]);
  return true;
}

// An arrow key on a radio button moves to the next (or previous) button of
// its group, wrapping, and selects it.
bool RadioArrowKey(bool forward) {
  HWND focus = TheCore().focus;
  Window *f = Actionable(focus);
  if (f == nullptr || f->kind != WindowKind::kRadioButton) return false;
  // Only usable buttons are collected, so the arrows jump over hidden and disabled ones.
  std::vector<HWND> radios;
  for (HWND h : ControlGroup(*f)) {
    Window *o = Actionable(h);
    if (o != nullptr && o->kind == WindowKind::kRadioButton) radios.push_back(h);
  }
  size_t at = 0;
  while (at < radios.size() && radios[at] != focus) ++at;
  if (at == radios.size()) return false;
  const HWND next = radios[forward ? (at + 1) % radios.size() : (at + radios.size() - 1) % radios.size()];
  if (!FocusTo(next)) return true;
  // The focus has already moved, so the click comes second; the key counts as taken even if the
  // move destroyed the button.
  ClickButton(next, false);
  return true;
}

// Turns the notebook that holds the focus one page on or back, wrapping; the
// notebook takes the focus first, as a click on its tab would.
bool PageKey(bool forward) {
  HWND notebook = AncestorOfKind(TheCore().focus, WindowKind::kNotebook);
  Window *nb = Actionable(notebook);
  if (nb == nullptr || nb->pages.empty()) return false;
  size_t at = 0;
  while (at < nb->pages.size() && nb->pages[at].id != nb->top_page) ++at;
  // If the top page is not in the list, counting starts from the first page.
  if (at == nb->pages.size()) at = 0;
  const size_t count = nb->pages.size();
  // The id is copied before the focus moves, because the procedures run by that move may destroy
  // the notebook or change its pages.
  const ULONG page_id = nb->pages[forward ? (at + 1) % count : (at + count - 1) % count].id;
  if (!FocusTo(notebook)) return true;
  TurnNotebookPage(notebook, page_id);
  return true;
}

// F1 asks the frame's client for help; the main window hands it to the page
// on top.
bool HelpKey() {
  Core &core = TheCore();
  HWND frame = AncestorOfKind(core.focus, WindowKind::kFrame);
  if (frame == 0) frame = core.active_frame;
  Window *f = FindWindow(frame);
  if (f == nullptr || f->client == 0) return false;
  // The key counts as taken once a client exists, whatever the client does with the message.
  WinSendMsg(f->client, WM_HELP, 0, MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
  return true;
}

bool MnemonicKey(USHORT key) {
  // The bound comes first because isalnum is defined only for unsigned char values and EOF.
  // Mnemonics are therefore ASCII letters and digits, and lowering the case makes Alt+S and Alt+s
  // the same.
  if (key >= 0x80 || !std::isalnum(key)) return false;
  USHORT letter = static_cast<USHORT>(std::tolower(key));
  Window *dlg = FindWindow(KeyboardScope());
  if (dlg == nullptr) return false;
  std::vector<HWND> children = dlg->children;
  for (size_t i = 0; i < children.size(); ++i) {
    Window *c = Actionable(children[i]);
    if (c == nullptr || MnemonicOf(c->text) != letter) continue;
    // The first usable control with this letter decides. The key counts as taken even if
    // PointerClick reports false.
    if (IsButton(*c)) return PointerClick(children[i]) || true;
    // A label's mnemonic moves the focus to the next control that takes it.
    for (size_t k = i + 1; k < children.size(); ++k) {
      // The search runs forward from the label without wrapping and passes over controls that are
      // unusable or take no focus. If none is left, the focus stays put but the key is still
      // taken.
      Window *n = Actionable(children[k]);
      if (n != nullptr && TakesFocus(*n)) {
        WinSetFocus(HWND_DESKTOP, children[k]);
        return true;
      }
    }
    return true;
  }
  return false;
}

// Checks existence and kind but not visibility, so a hidden frame can still be restored.
Window *FrameFor(HWND frame) {
  Window *w = FindWindow(frame);
  return w != nullptr && w->kind == WindowKind::kFrame ? w : nullptr;
}

// TRUE means that the command was delivered; the frame's answer is not passed on.
BOOL SystemCommand(HWND frame, USHORT command) {
  if (FrameFor(frame) == nullptr) return FALSE;
  WinSendMsg(frame, WM_SYSCOMMAND, static_cast<MPARAM>(command), MPFROM2SHORT(CMDSRC_MENU, TRUE));
  return TRUE;
}

}  // namespace

BOOL InputClick(HWND button) { return PointerClick(button) ? TRUE : FALSE; }

BOOL InputType(HWND control, PCSZ text) {
  Window *w = Actionable(control);
  if (w == nullptr) return FALSE;
  // A null text is treated as empty.
  std::string value = text != nullptr ? text : "";
  if (w->kind == WindowKind::kEntryField) {
    if ((w->style & ES_READONLY) != 0) return FALSE;
    if (!FocusTo(control)) return TRUE;
    SetEntryText(control, value);
    return TRUE;
  }
  if (w->kind == WindowKind::kSpinButton) {
    if ((w->style & SPBS_READONLY) != 0) return FALSE;
    if (!FocusTo(control)) return TRUE;
    // The earlier pointer dates from before the focus change, so it is fetched again.
    if ((w = FindWindow(control)) == nullptr) return TRUE;
    w->text = value.substr(0, Utf8Cut(value, w->text_limit));
    // Text and flag are both set before anyone is notified, so a handler sees the finished state.
    // After NotifyOwner only the handle may be used.
    w->spin_typed = true;
    Notify(control, DisplayChange::kSpin);
    NotifyOwner(control, SPBN_CHANGE, MPFROMHWND(control));
    return TRUE;
  }
  return FALSE;
}

BOOL InputFocus(HWND window) {
  Window *w = Actionable(window);
  if (w == nullptr || !TakesFocus(*w)) return FALSE;
  WinSetFocus(HWND_DESKTOP, window);
  return TRUE;
}

BOOL InputPickItem(HWND combo, LONG index) {
  Window *w = Actionable(combo);
  if (w == nullptr || w->kind != WindowKind::kComboBox || index < 0 || static_cast<size_t>(index) >= w->items.size()) {
    return FALSE;
  }
  if (!FocusTo(combo)) return TRUE;
  w = FindWindow(combo);  // the focus change may have destroyed it
  // The procedures may also have shortened the list, so the index is checked a second time. The
  // focus has moved by now, hence TRUE.
  if (w == nullptr || static_cast<size_t>(index) >= w->items.size()) return TRUE;
  w->selection = index;
  w->text = w->items[static_cast<size_t>(index)];
  Notify(combo, DisplayChange::kListItems);
  NotifyOwner(combo, CBN_EFCHANGE, MPFROMHWND(combo));
  return TRUE;
}

BOOL InputSpin(HWND spin, LONG steps) {
  Window *w = Actionable(spin);
  if (w == nullptr || w->kind != WindowKind::kSpinButton || steps == 0 || w->items.empty()) {
    return FALSE;
  }
  if (!FocusTo(spin)) return TRUE;
  // Widening before negating avoids overflow at the lowest 32-bit value: -2147483648 becomes
  // 2147483648. Steps of -3 give a count of 3 with SPBM_SPINDOWN.
  ULONG count = static_cast<ULONG>(steps < 0 ? -static_cast<std::int64_t>(steps) : steps);
  WinSendMsg(spin, steps > 0 ? SPBM_SPINUP : SPBM_SPINDOWN, static_cast<MPARAM>(count), 0);
  NotifyOwner(spin, steps > 0 ? SPBN_UPARROW : SPBN_DOWNARROW, MPFROMHWND(spin));
  NotifyOwner(spin, SPBN_CHANGE, MPFROMHWND(spin));
  return TRUE;
}

BOOL InputMoveCursor(HWND mle, ULONG offset) {
  Window *w = Actionable(mle);
  if (w == nullptr || w->kind != WindowKind::kMle) return FALSE;
  if (!FocusTo(mle)) return TRUE;
  w = FindWindow(mle);
  // Equal start and end make an empty selection, which is the insertion point.
  MleSetSelection(w->mle, offset, offset);
  Notify(mle, DisplayChange::kMleSelection);
  return TRUE;
}

BOOL InputPickTab(HWND notebook, ULONG page_id) {
  Window *w = Actionable(notebook);
  if (w == nullptr || w->kind != WindowKind::kNotebook) return FALSE;
  // The page is looked for before the focus moves, so an unknown id changes nothing.
  bool known = false;
  for (const NotebookPage &p : w->pages) known = known || p.id == page_id;
  if (!known) return FALSE;
  if (!FocusTo(notebook)) return TRUE;
  TurnNotebookPage(notebook, page_id);
  return TRUE;
}

BOOL InputKey(USHORT fs, USHORT key) {
  if (TryAccelerator(fs, key)) return TRUE;
  constexpr USHORT kModifiers = AF_SHIFT | AF_CONTROL | AF_ALT;
  if ((fs & AF_VIRTUALKEY) != 0) {
    const USHORT mods = fs & kModifiers;
    if (key == VK_TAB && (mods & (AF_CONTROL | AF_ALT)) == 0) return TabKey((mods & AF_SHIFT) != 0) ? TRUE : FALSE;
    if (key == VK_TAB && (mods & ~AF_SHIFT) == AF_CONTROL) return PageKey((mods & AF_SHIFT) == 0) ? TRUE : FALSE;
    if ((key == VK_PAGEDOWN || key == VK_PAGEUP) && (mods == AF_CONTROL || mods == AF_ALT)) {
      return PageKey(key == VK_PAGEDOWN) ? TRUE : FALSE;
    }
    if (key == VK_F1 && mods == 0) return HelpKey() ? TRUE : FALSE;
    if ((key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT) && mods == 0) {
      return RadioArrowKey(key == VK_DOWN || key == VK_RIGHT) ? TRUE : FALSE;
    }
  }
  bool space =
      ((fs & AF_VIRTUALKEY) != 0 && key == VK_SPACE) || ((fs & AF_CHAR) != 0 && key == ' ' && (fs & kModifiers) == 0);
  // Return and Enter press a push button with the focus too, as on a GNOME
  // desktop; radio buttons and check boxes keep to the space bar.
  const bool enter = (fs & AF_VIRTUALKEY) != 0 && (key == VK_NEWLINE || key == VK_ENTER) && (fs & kModifiers) == 0;
  if (space || enter) {
    HWND focus = TheCore().focus;
    Window *f = Actionable(focus);
    if (f != nullptr && (space ? IsButton(*f) : f->kind == WindowKind::kPushButton)) {
      ClickButton(focus, false);
      return TRUE;
    }
  }
  // A mnemonic takes Alt, as everywhere on a Qt desktop: a plain letter goes
  // to the control with the focus or nowhere, never to a button.
  if ((fs & AF_CHAR) != 0 && (fs & AF_CONTROL) == 0 && (fs & AF_ALT) != 0) {
    return MnemonicKey(key) ? TRUE : FALSE;
  }
  return FALSE;
}

BOOL InputResize(HWND frame, LONG x, LONG y, LONG cx, LONG cy) {
  if (FrameFor(frame) == nullptr) return FALSE;
  return WinSetWindowPos(frame, 0, x, y, cx, cy, SWP_MOVE | SWP_SIZE);
}

BOOL InputMinimize(HWND frame) { return SystemCommand(frame, SC_MINIMIZE); }
BOOL InputMaximize(HWND frame) { return SystemCommand(frame, SC_MAXIMIZE); }
BOOL InputRestore(HWND frame) { return SystemCommand(frame, SC_RESTORE); }
BOOL InputHide(HWND frame) { return SystemCommand(frame, SC_HIDE); }
BOOL InputClose(HWND frame) { return SystemCommand(frame, SC_CLOSE); }

BOOL InputCloseHelp(HWND help) {
  Window *w = FindWindow(help);
  if (w == nullptr || w->help == nullptr) return FALSE;
  // Panel numbers start at 1 in ParsePanelLine, so 0 is free to mean that no panel is shown. The
  // help instance itself stays alive.
  w->help->shown_panel = 0;
  Notify(help, DisplayChange::kHelpPanel);
  return TRUE;
}
