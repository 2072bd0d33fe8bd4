// SPDX-License-Identifier: GPL-2.0-or-later
// The display module interface: how the window system and the module that
// draws it (kivro-pm-qt.so) meet.
//
// WinInitialize loads the module only when DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM is set and not empty: it finds kDisplayModuleName with
// LocateProgramFile, opens it, calls kDisplayEntrySymbol with
// kDisplayInterfaceVersion and then Start with the core's table below. A
// module that is missing, fails to open, returns null, has another version
// or whose Start returns false leaves the program headless, with one line on
// standard error. Without a display the module is never opened, so Qt is
// never loaded.
//
// The core tells the module of every change with Changed (window and what
// changed); the module reads the new state with the core's queries and feeds
// the user's actions through the core's input calls. While WinGetMsg waits,
// it calls WaitForEvents, in which the module runs its toolkit's loop until
// the wake descriptor becomes readable (a post arrived) or an input call it
// made has queued a message; WaitForEvents may also return early at any time.
//
// Only plain data crosses: the program and the module may each carry their
// own C++ library, so neither frees what the other allocated. Texts and
// handle lists are copied into buffers the module gives; everything else is
// a fixed struct the module gives to be filled. The texts, handles and
// counts are those of window_query.h.
//
// Thread rules: every callback runs on the UI thread, and the module calls
// the core's table only from there.
#pragma once

#include <poll.h>

#include "platform/pm/input.h"
#include "platform/pm/pm_types.h"
#include "platform/pm/resource_types.h"
#include "platform/pm/window_info.h"

inline constexpr ULONG kDisplayInterfaceVersion = 3;
inline constexpr PCSZ kDisplayModuleName = "kivro-pm-qt.so";
inline constexpr PCSZ kDisplayEntrySymbol = "kivro_pm_display_module";

/// What changed about a window.
enum class DisplayChange : ULONG {
  kCreated,     // a new window; its parent is known already
  kDestroyed,   // the handle is no longer valid after this call returns
  kVisibility,  // shown or hidden
  kGeometry,    // position or size
  kText,        // text or title
  kEnabled,
  kCheck,          // a button's check state
  kFocus,          // the window gained or lost the focus (sent for both)
  kListItems,      // a combination box's items, shown text or selection
  kSpin,           // a spin button's items or shown item
  kMleText,        // a multi-line field's text
  kMleSelection,   // its insertion point or selection
  kNotebookPages,  // pages inserted or deleted, tab texts, page windows
  kNotebookTop,    // the top page (the button area follows it)
  kFrameState,     // minimised, maximised, restored, hidden, activated
  kIcon,           // a frame's icon
  kRepaint,        // WinInvalidateRect
  kHelpPanel,      // a help instance shows another panel, or none
};

/// Which text QueryText copies; index picks one of several, else it is 0.
enum class DisplayText : ULONG {
  kWindow,           // QueryDisplayText
  kListItem,         // a combination box's item index
  kSpinItem,         // a spin button's item index
  kMleText,          // a multi-line field's whole text
  kMleEditInserted,  // the text inserted by edit index of QueryMleChange
  kNotebookTab,      // the tab text of page index
  kFrameOpen,        // a frame's open_text, close_text, language
  kFrameClose,
  kFrameLanguage,
  kHelpWindowTitle,  // a help instance's window_title, library
  kHelpLibrary,
  kHelpPanelTitle,  // the shown panel's title and paragraph index
  kHelpParagraph,
  kFrameTrayText,  // a frame's tray_text
};

/// Which handles QueryHandles copies.
enum class DisplayHandles : ULONG {
  kTopLevel,         // QueryTopLevelWindows; the window is ignored
  kChildren,         // QueryChildren
  kNotebookButtons,  // a notebook's buttons of its top page
};

struct DisplayListInfo {
  ULONG item_count;
  LONG selection;  // LIT_NONE when the shown text is no item
};

struct DisplaySpinInfo {
  ULONG item_count;
  LONG index;  // the shown item
};

struct DisplayMleInfo {
  ULONG text_length;  // bytes of DisplayText::kMleText
  ULONG anchor;
  ULONG cursor;
  ULONG line_count;
  ULONG serial;
};

struct DisplayMleChange {
  ULONG serial;
  ULONG edit_count;  // edits read with QueryMleEdit, oldest first
  ULONG anchor;
  ULONG cursor;
};

struct DisplayMleEdit {
  ULONG offset;
  ULONG removed;  // the inserted text is DisplayText::kMleEditInserted
};

struct DisplayNotebookInfo {
  ULONG page_count;    // pages read with QueryNotebookPage, in notebook order
  ULONG top_page;      // 0 when there is no page
  RECTL page_area;     // in the notebook's coordinates
  RECTL button_area;   // empty without BKS_BUTTONAREA
  ULONG button_count;  // DisplayHandles::kNotebookButtons
};

struct DisplayNotebookPage {
  ULONG id;
  USHORT style;  // the tab text is DisplayText::kNotebookTab
  HWND window;   // 0 until BKM_SETPAGEWINDOWHWND
};

struct DisplayFrameInfo {
  ULONG frame_flags;
  ULONG state;
  HPOINTER icon;
  HWND client;
  bool active;
  LONG restore_x, restore_y, restore_cx, restore_cy;
  ULONG open_count;  // the texts are DisplayText::kFrameOpen and the two after it
};

struct DisplayHelpInfo {
  HWND frame;             // associated frame, 0 if none
  ULONG shown_panel;      // 0 when no panel is shown
  ULONG panel_id;         // the shown panel's
  ULONG paragraph_count;  // DisplayText::kHelpParagraph
};

/// The core's calls, given to the module at Start. The structs are filled
/// as window_query.h fills its own; a call that returns false leaves them
/// unchanged.
struct PmCoreInterface {
  ULONG version;  // kDisplayInterfaceVersion
  int wake_fd;    // readable while posted messages wait

  // window_query.h
  bool (*QueryWindowInfo)(HWND, WindowInfo *);
  /// Copies the text's first min(length, size) bytes to buffer (no
  /// terminating zero) and returns its whole length in bytes; 0 for a window,
  /// kind or index that has none.
  ULONG (*QueryText)(HWND, DisplayText, ULONG index, char *buffer, ULONG size);
  /// Copies the first min(count, capacity) handles and returns the count.
  ULONG (*QueryHandles)(HWND, DisplayHandles, HWND *handles, ULONG capacity);
  ULONG (*QueryCheckState)(HWND);
  bool (*QueryList)(HWND, DisplayListInfo *);
  bool (*QuerySpin)(HWND, DisplaySpinInfo *);
  bool (*QueryMle)(HWND, DisplayMleInfo *);
  bool (*QueryMleChange)(HWND, DisplayMleChange *);
  bool (*QueryMleEdit)(HWND, ULONG index, DisplayMleEdit *);
  bool (*QueryNotebook)(HWND, DisplayNotebookInfo *);
  bool (*QueryNotebookPage)(HWND, ULONG index, DisplayNotebookPage *);
  bool (*QueryFrame)(HWND, DisplayFrameInfo *);
  const PointerResource *(*QueryPointer)(HPOINTER);  // the resource module's own data
  bool (*QueryHelp)(HWND, DisplayHelpInfo *);
  void (*SetDisplayMetrics)(LONG, LONG, LONG, LONG);

  // input.h
  BOOL (*InputClick)(HWND);
  BOOL (*InputType)(HWND, PCSZ);
  BOOL (*InputFocus)(HWND);
  BOOL (*InputPickItem)(HWND, LONG);
  BOOL (*InputSpin)(HWND, LONG);
  BOOL (*InputMoveCursor)(HWND, ULONG);
  BOOL (*InputPickTab)(HWND, ULONG);
  BOOL (*InputKey)(USHORT, USHORT);
  BOOL (*InputResize)(HWND, LONG, LONG, LONG, LONG);
  BOOL (*InputMinimize)(HWND);
  BOOL (*InputMaximize)(HWND);
  BOOL (*InputRestore)(HWND);
  BOOL (*InputHide)(HWND);
  BOOL (*InputClose)(HWND);
  BOOL (*InputCloseHelp)(HWND);
};

/// The module's callbacks.
struct PmDisplayModule {
  ULONG version;  // kDisplayInterfaceVersion

  /// Connects to the display. False: the core runs headless and calls nothing else.
  bool (*Start)(const PmCoreInterface *core);

  /// One change of one window; the module reads the new state from the core.
  /// It must not call back into WinSendMsg or the input calls from here.
  void (*Changed)(HWND hwnd, DisplayChange change);

  /// Runs the toolkit until core->wake_fd is readable or input was delivered.
  void (*WaitForEvents)();

  /// Shows a message box modal to the application and returns the MBID_ of
  /// the button pressed. Posted messages wait until it returns.
  ULONG (*MessageBox)(HWND owner, PCSZ text, PCSZ title, ULONG id, ULONG style);

  /// Disconnects; called by WinTerminate.
  void (*Stop)();

  /// WinNotifyUser: shows a desktop notification for frame's program; true
  /// when the desktop's notification service took it. Activating it opens
  /// the frame (SC_OPEN). Null: none is shown.
  bool (*ShowNotification)(HWND frame, PCSZ title, PCSZ text);

  /// WinBusyWait: waits as poll(2) does while the windows are drawn; the
  /// user's input to them is dropped, and the module makes no input call
  /// until it returns. Null: the core polls.
  int (*BusyWait)(pollfd *fds, nfds_t count, int timeout_ms);
};

/// The module's one entry point, exported as kDisplayEntrySymbol.
using PmDisplayEntry = const PmDisplayModule *(*)(ULONG core_version);

/// Uses module instead of loading one (null: headless), for a display built
/// into the program and for tests. Takes effect at the next WinInitialize.
void PmUseDisplayModule(const PmDisplayModule *module);
