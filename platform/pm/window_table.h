// SPDX-License-Identifier: GPL-2.0-or-later
// The window system's inner state: every window with the state of its
// control, the class table, focus, metrics and the display in use.
//
// Windows live in one table keyed by handle. A destroyed window leaves the
// table at once (so every later lookup fails) but its storage is kept until
// the outermost message call returns, so code that still holds a pointer
// across a send never reads freed memory; still, look a window up again by
// handle after any send.
// Thread rules: UI thread only; the one exception, WinPostMsg, uses
// message_queue.h and never touches this state.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/pm/display.h"
#include "platform/pm/help_file.h"
#include "platform/pm/mle_text.h"
#include "platform/pm/pm_types.h"
#include "platform/pm/resource_types.h"
#include "platform/pm/window_query.h"
#include "platform/pm/window_rect.h"

namespace pm {

struct NotebookPage {
  ULONG id = 0;
  USHORT style = 0;
  std::string tab_text;
  HWND window = 0;
};

struct HelpInstance {
  std::string window_title;
  std::string library;
  HelpDocument document;
  HWND frame = 0;
  ULONG shown_panel = 0;
};

struct Window {
  HWND hwnd = 0;
  WindowKind kind = WindowKind::kProgram;
  PFNWP proc = nullptr;
  ULONG class_style = 0;  // CS_ bits of a registered class
  HWND parent = HWND_DESKTOP;
  HWND owner = 0;
  ULONG id = 0;
  ULONG style = 0;
  std::string text;
  WindowRect rect;
  bool visible = false;
  bool enabled = true;
  bool destroying = false;
  std::vector<HWND> children;  // creation order
  std::vector<unsigned char> window_words;

  // Buttons.
  ULONG check = 0;
  // Entry fields.
  ULONG text_limit = kDefaultTextLimit;
  bool changed = false;
  // Combination boxes and spin buttons.
  std::vector<std::string> items;
  LONG selection = LIT_NONE;
  LONG spin_index = 0;
  bool spin_typed = false;  // text holds typed text not yet checked against the items
  // Multi-line fields.
  MleText mle;
  // Notebooks.
  std::vector<NotebookPage> pages;
  ULONG top_page = 0;
  // Frames.
  ULONG frame_flags = 0;
  ULONG frame_state = 0;  // SWP_MINIMIZE or SWP_MAXIMIZE, 0 when normal
  WindowRect restore;     // the normal place and size, kept while minimised or maximised
  HPOINTER icon = 0;
  std::string tray_text;  // WinSetTrayText's lines
  const AcceleratorTable *accel = nullptr;
  const ResourceModule *resources = nullptr;  // the module it was created from
  ULONG open_count = 0;                       // SC_OPEN requests so far
  HWND client = 0;
  // Help instances.
  std::unique_ptr<HelpInstance> help;
};

struct ClassInfo {
  PFNWP proc = nullptr;
  ULONG style = 0;
  ULONG window_words = 0;
};

struct Core {
  bool initialized = false;
  HAB hab = 0;
  HMQ hmq = 0;
  std::map<HWND, std::unique_ptr<Window>> windows;  // handles grow: map order is creation order
  // The same windows by handle - kFirstHandle, for FindWindow: a handle is
  // never given twice, so a destroyed window leaves a null slot behind.
  std::vector<Window *> by_handle;
  std::vector<std::unique_ptr<Window>> graveyard;
  int call_depth = 0;
  static constexpr HWND kFirstHandle = 0x10000;
  HWND next_handle = kFirstHandle;
  ULONG next_page_id = 0x100;
  std::map<std::string, ClassInfo> classes;
  HWND focus = 0;
  HWND active_frame = 0;
  LONG average_char_width = 8;
  LONG char_height = 16;
  LONG desktop_cx = 1024;
  LONG desktop_cy = 768;
  const PmDisplayModule *display = nullptr;
  const ResourceModule *program_resources = nullptr;
  std::vector<const PointerResource *> pointers;  // HPOINTER n is pointers[n - 1]
  std::vector<const AcceleratorTable *> accels;   // HACCEL n likewise
};

/// The one window system of the process. Inline: every message call looks
/// its windows up here.
inline Core &TheCore() {
  static Core core;
  return core;
}

/// The window of a handle, nullptr when there is none (any more).
inline Window *FindWindow(HWND hwnd) {
  const Core &core = TheCore();
  if (hwnd < Core::kFirstHandle) return nullptr;
  const HWND index = hwnd - Core::kFirstHandle;
  return index < core.by_handle.size() ? core.by_handle[index] : nullptr;
}

/// Tells the display (if any) of a change.
void Notify(HWND hwnd, DisplayChange change);

/// Records the failure of the call in progress for WinGetErrorInfo.
void SetError(USHORT code, const std::string &text);

// The checks that open the API calls; each records the failure it finds.
/// True when the window system is started, else PMERR_NOT_INITIALIZED.
bool CheckInitialized();
/// True when hab is the started window system's anchor block, else
/// PMERR_INVALID_HAB.
bool CheckAnchorBlock(HAB hab);
/// The window of a handle; nullptr and PMERR_INVALID_HWND when there is none.
Window *CheckWindow(HWND hwnd);

/// Creates a window of a known kind without WM_CREATE; the caller fills the
/// control state and then calls FinishCreate.
Window *NewWindow(WindowKind kind, PFNWP proc, HWND parent, HWND owner, ULONG id, ULONG style, PCSZ text,
                  const WindowRect &rect);
void FinishCreate(Window *w);
/// Puts a new control's creation text where the control keeps it: entry
/// fields and spin buttons cut it to their text limit on a character
/// boundary, a multi-line field takes it as its content. Both ways of
/// creating a control (WinCreateWindow, WinLoadDlg) call it before
/// FinishCreate.
void SetUpControlText(Window *w);

/// The kind of a public class ("#n") with the style, false if unknown.
bool KindOfPublicClass(PCSZ cls, ULONG style, WindowKind *kind);
PFNWP ProcOfKind(WindowKind kind);

/// Sends a WM_CONTROL notification to the window's owner.
void NotifyOwner(HWND hwnd, USHORT code, MPARAM mp2);

/// The nearest window (itself included) of the kind, 0 if none.
HWND AncestorOfKind(HWND hwnd, WindowKind kind);

/// Copies text into buffer[size] as a zero-terminated text, cut to whole
/// UTF-8 characters; returns the bytes copied. Nothing for a null buffer or
/// a size of 0 or less.
LONG CopyToBuffer(const std::string &text, LONG size, PSZ buffer);

/// The lower-case mnemonic letter ("~x") of a text, 0 if none.
USHORT MnemonicOf(const std::string &text);

// Control procedures.
MRESULT StaticProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT ButtonProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EntryFieldProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT ComboBoxProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT SpinButtonProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT MleProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT NotebookProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT FrameProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT HelpProc(HWND, ULONG, MPARAM, MPARAM);

// Control actions shared by messages and input.
/// A click of a button, from the pointer or the keyboard (focus already handled).
void ClickButton(HWND button, bool pointer);
/// The siblings of a control's group, in template order: from the nearest
/// WS_GROUP at or before it up to the next WS_GROUP.
std::vector<HWND> ControlGroup(const Window &w);
/// Sets a button's check; an auto radio button checked clears its group.
void SetButtonCheck(HWND button, ULONG check);
/// Brings a notebook page to the top; false when the id is no page.
bool TurnNotebookPage(HWND notebook, ULONG page_id);
/// Lays out a notebook's top page in its page area.
void LayoutNotebookTop(HWND notebook);
RECTL NotebookPageArea(const Window &notebook);
RECTL NotebookButtonArea(const Window &notebook);
/// A spin button's typed text checked against its items: a match becomes
/// the shown item; with revert, no match reverts to the shown item.
bool ApplySpinText(Window &spin, bool revert);
/// Sets an entry field's text within its limit; EN_CHANGE when it changed.
void SetEntryText(HWND field, const std::string &text);

/// Display loading and the core table given to it.
void StartDisplay();
void StopDisplay();
/// The decorations of a frame (border width, title height).
void FrameDecorations(ULONG frame_flags, LONG *border, LONG *title);

}  // namespace pm
