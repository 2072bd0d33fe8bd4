// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pm/window_table.h"

#include <cctype>
#include <cstring>

#include "platform/base/text_copy.h"
#include "platform/base/utf8_cut.h"
#include "platform/pm/message_queue.h"
#include "platform/pm/pm_win.h"

namespace pm {

// Registers windows in the core table and holds the checks and helpers that the API calls and
// controls share. A control of a public class gets its kind from KindOfPublicClass and its
// procedure from ProcOfKind; NewWindow then enters it in the table, SetUpControlText places its
// text and FinishCreate announces it to the display. That order matters, since the display may
// query the window as soon as it is told of it. The Check functions record an error when they
// fail, while FindWindow fails silently.
bool CheckInitialized() {
  if (!TheCore().initialized) {
    SetError(PMERR_NOT_INITIALIZED, "The window system has not been started.");
    return false;
  }
  return true;
}

bool CheckAnchorBlock(HAB hab) {
  const Core &core = TheCore();
  // The started test is needed as well: before the start core.hab is 0, and a hab of 0 would match
  // it.
  if (!core.initialized || hab != core.hab) {
    SetError(PMERR_INVALID_HAB, "The anchor block is not valid.");
    return false;
  }
  return true;
}

Window *CheckWindow(HWND hwnd) {
  Window *w = FindWindow(hwnd);
  if (w == nullptr) SetError(PMERR_INVALID_HWND, "The window handle is not valid.");
  return w;
}

void Notify(HWND hwnd, DisplayChange change) {
  const PmDisplayModule *display = TheCore().display;
  // Without a display, or with one that has no Changed entry, the change is dropped.
  if (display != nullptr && display->Changed != nullptr) display->Changed(hwnd, change);
}

// The class alone does not settle the kind: the style splits WC_STATIC in two and WC_BUTTON in
// three. On false, *kind is left unwritten.
bool KindOfPublicClass(PCSZ cls, ULONG style, WindowKind *kind) {
  if (cls == nullptr) return false;
  if (std::strcmp(cls, WC_FRAME) == 0) {
    *kind = WindowKind::kFrame;
  } else if (std::strcmp(cls, WC_STATIC) == 0) {
    *kind = (style & 0x000F) == SS_GROUPBOX ? WindowKind::kGroupBox : WindowKind::kStatic;
  } else if (std::strcmp(cls, WC_BUTTON) == 0) {
    switch (style & BS_PRIMARYSTYLES) {
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX: *kind = WindowKind::kCheckBox; break;
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON: *kind = WindowKind::kRadioButton; break;
      default: *kind = WindowKind::kPushButton; break;
    }
  } else if (std::strcmp(cls, WC_ENTRYFIELD) == 0) {
    *kind = WindowKind::kEntryField;
  } else if (std::strcmp(cls, WC_COMBOBOX) == 0) {
    *kind = WindowKind::kComboBox;
  } else if (std::strcmp(cls, WC_SPINBUTTON) == 0) {
    *kind = WindowKind::kSpinButton;
  } else if (std::strcmp(cls, WC_MLE) == 0) {
    *kind = WindowKind::kMle;
  } else if (std::strcmp(cls, WC_NOTEBOOK) == 0) {
    *kind = WindowKind::kNotebook;
  } else {
    return false;
  }
  return true;
}

PFNWP ProcOfKind(WindowKind kind) {
  switch (kind) {
    case WindowKind::kStatic:
    case WindowKind::kGroupBox: return StaticProc;
    case WindowKind::kPushButton:
    case WindowKind::kRadioButton:
    case WindowKind::kCheckBox: return ButtonProc;
    case WindowKind::kEntryField: return EntryFieldProc;
    case WindowKind::kComboBox: return ComboBoxProc;
    case WindowKind::kSpinButton: return SpinButtonProc;
    case WindowKind::kMle: return MleProc;
    case WindowKind::kNotebook: return NotebookProc;
    case WindowKind::kFrame: return FrameProc;
    case WindowKind::kHelpInstance: return HelpProc;
    // These two kinds have no built-in procedure, so a caller must be ready for null.
    case WindowKind::kDialog:
    case WindowKind::kProgram: return nullptr;
  }
  return nullptr;
}

Window *NewWindow(WindowKind kind, PFNWP proc, HWND parent, HWND owner, ULONG id, ULONG style, PCSZ text,
                  const WindowRect &rect) {
  Core &core = TheCore();
  auto w = std::make_unique<Window>();
  // Each handle taken here must be matched by one push to by_handle below, because FindWindow uses
  // handle - kFirstHandle as the index: 0x10000 is slot 0, 0x10001 slot 1.
  w->hwnd = core.next_handle++;
  w->kind = kind;
  w->proc = proc;
  // The parent passed in is not kept in these cases; the window then counts as top-level.
  w->parent = (parent == 0 || parent == HWND_OBJECT) ? HWND_DESKTOP : parent;
  w->owner = owner;
  w->id = id;
  w->style = style;
  w->text = text != nullptr ? text : "";
  w->rect = rect;
  w->visible = (style & WS_VISIBLE) != 0;
  w->enabled = (style & WS_DISABLED) == 0;
  // Taken before the move empties w. The window itself stays where it is on the heap, so the
  // pointer remains good as the table grows.
  Window *raw = w.get();
  core.windows.emplace(raw->hwnd, std::move(w));
  core.by_handle.push_back(raw);
  if (Window *p = FindWindow(raw->parent)) p->children.push_back(raw->hwnd);
  TheQueue().AddWindow(raw->hwnd);
  return raw;
}

void FinishCreate(Window *w) { Notify(w->hwnd, DisplayChange::kCreated); }

void SetUpControlText(Window *w) {
  switch (w->kind) {
    case WindowKind::kEntryField:
    // Cuts to text_limit as it stands now, so a limit other than the default has to be set before
    // this call.
    case WindowKind::kSpinButton: w->text.resize(Utf8Cut(w->text, w->text_limit)); break;
    case WindowKind::kMle:
      MleSetText(w->mle, w->text, kMleLineLimit);
      w->text.clear();
      break;
    default: break;
  }
}

void NotifyOwner(HWND hwnd, USHORT code, MPARAM mp2) {
  Window *w = FindWindow(hwnd);
  if (w == nullptr) return;
  // Only the low 16 bits of the id travel: 0x10005 arrives as 5. The owner's handler may destroy
  // the window, so w must not be relied on after the send.
  WinSendMsg(w->owner, WM_CONTROL, MPFROM2SHORT(static_cast<USHORT>(w->id), code), mp2);
}

HWND AncestorOfKind(HWND hwnd, WindowKind kind) {
  // Ends at the first parent without a window, which is how a top-level window's desktop parent
  // stops the walk.
  for (Window *w = FindWindow(hwnd); w != nullptr; w = FindWindow(w->parent)) {
    if (w->kind == kind) return w->hwnd;
  }
  return 0;
}

LONG CopyToBuffer(const std::string &text, LONG size, PSZ buffer) {
  if (buffer == nullptr || size <= 0) return 0;
  return static_cast<LONG>(CopyTextN(buffer, static_cast<size_t>(size), text.data(), text.size()));
}

USHORT MnemonicOf(const std::string &text) {
  size_t pos = text.find('~');
  // Only the first "~" counts; one at the very end marks nothing.
  if (pos == std::string::npos || pos + 1 >= text.size()) return 0;
  unsigned char c = static_cast<unsigned char>(text[pos + 1]);
  // Refuses bytes of multi-byte UTF-8 characters, so the result is an ASCII letter or digit: "Save
  // ~As" gives 'a', "~é" gives 0.
  if (c >= 0x80 || !std::isalnum(c)) return 0;
  return static_cast<USHORT>(std::tolower(c));
}

}  // namespace pm
