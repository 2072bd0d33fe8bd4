// SPDX-License-Identifier: GPL-2.0-or-later
// Dialogs built from templates.
#include "platform/pm/dialog_template.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/window_table.h"

using namespace pm;

// The template is found and fully converted before the first window is made, so a missing or
// damaged one leaves no half-built dialog. The dialog comes first, then its controls in template
// order, and WM_INITDLG last, when the procedure can already reach each control.
HWND WinLoadDlg(HWND parent, HWND owner, PFNWP proc, HMODULE hmod, ULONG id, PVOID params) {
  if (!CheckInitialized()) return 0;
  const Core &core = TheCore();
  if (parent != 0 && parent != HWND_DESKTOP && parent != HWND_OBJECT && FindWindow(parent) == nullptr) {
    SetError(PMERR_INVALID_HWND, "The parent window handle is not valid.");
    return 0;
  }
  const ResourceModule *module = WinQueryResourceModule(hmod);
  const DialogTemplate *found = nullptr;
  if (module != nullptr && module->dialogs != nullptr) {
    for (ULONG i = 0; i < module->dialog_count; ++i) {
      if (module->dialogs[i].id == id) {
        found = &module->dialogs[i];
        break;
      }
    }
  }
  if (found == nullptr) {
    SetError(PMERR_RESOURCE_NOT_FOUND,
             "Dialog template " + std::to_string(id) + " was not found in " +
                 (hmod == 0 ? std::string("the program's resources") : "resource module " + std::to_string(hmod)) +
                 ".");
    return 0;
  }
  DialogLayout layout;
  std::string error;
  if (!BuildDialogLayout(*found, FontMetrics{core.average_char_width, core.char_height}, &layout, &error)) {
    SetError(PMERR_INVALID_TEMPLATE, "The " + error + ".");
    return 0;
  }
  // An owner that no longer exists is dropped and the dialog loads without one, whereas an invalid
  // parent fails the call.
  if (owner != 0 && FindWindow(owner) == nullptr) owner = 0;
  Window *dlg =
      NewWindow(WindowKind::kDialog, proc, parent, owner, layout.id, layout.style, layout.text.c_str(), layout.rect);
  HWND hdlg = dlg->hwnd;
  FinishCreate(dlg);
  for (const ControlLayout &c : layout.controls) {
    // The dialog is both parent and owner of its controls, so a push button's WM_COMMAND, which
    // ClickButton sends to the owner, arrives at the dialog procedure.
    Window *w = NewWindow(c.kind, ProcOfKind(c.kind), hdlg, hdlg, c.id, c.style, c.text.c_str(), c.rect);
    if (c.kind == WindowKind::kPushButton && (c.style & BS_NOTEBOOKBUTTON) != 0) {
      w->visible = false;  // shown in the notebook's button area while the page is on top
    }
    SetUpControlText(w);
    FinishCreate(w);
  }
  WinSendMsg(hdlg, WM_INITDLG, 0, MPFROMP(params));
  // The procedure may destroy the dialog while handling WM_INITDLG, so the handle is looked up
  // again and 0 returned if it is gone.
  return FindWindow(hdlg) != nullptr ? hdlg : 0;
}

// Converts the points in place, each coordinate rounded on its own. With an average character
// width of 6, x = 10 becomes 15 and maps back to 10, but x = 1 becomes 2 and maps back to 1 only
// through rounding. A null array is accepted only with a count of 0.
BOOL WinMapDlgPoints(HWND dlg, POINTL *points, ULONG count, BOOL to_window) {
  if (!CheckInitialized()) return FALSE;
  const Window *w = FindWindow(dlg);
  if (w == nullptr || w->kind != WindowKind::kDialog || (points == nullptr && count != 0)) {
    SetError(PMERR_INVALID_HWND, "The window handle is not a dialog's.");
    return FALSE;
  }
  const Core &core = TheCore();
  const FontMetrics metrics{core.average_char_width, core.char_height};
  for (ULONG i = 0; i < count; ++i) {
    if (to_window != FALSE) {
      points[i] = POINTL{DialogUnitsToPixelsX(points[i].x, metrics), DialogUnitsToPixelsY(points[i].y, metrics)};
    } else {
      points[i] = POINTL{PixelsToDialogUnitsX(points[i].x, metrics), PixelsToDialogUnitsY(points[i].y, metrics)};
    }
  }
  return TRUE;
}

// These four messages end here with 0; WM_CLOSE in particular does not reach WinDefWindowProc from
// a dialog.
MRESULT WinDefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
    case WM_COMMAND:
    case WM_CONTROL:
    case WM_CLOSE: return 0;
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}
