// SPDX-License-Identifier: GPL-2.0-or-later
// The window system's calls: queue and loop, windows and classes, frames,
// dialogs from templates, resources, message boxes, help and error information.
//
// The window system owns the state of every window and control. A display
// module (display.h), when one is loaded, draws that state and feeds the
// user's input back through input.h; without one the same calls run with
// nothing drawn ("headless").
//
// Thread rules: every call here belongs to the UI thread, the thread that
// called WinInitialize and WinCreateMsgQueue, with one exception:
// WinPostMsg may be called from any thread, including one without a message
// queue (the update worker). Window procedures run on the UI thread only.
//
// Coordinates are pixels with the origin at the lower left and y upward, as
// the desktop's; a window's position is relative to its parent. A frame's
// size is its outer size: its client is smaller by the decorations below.
#pragma once

#include <poll.h>

#include "platform/pm/pm_types.h"
#include "platform/pm/resource_types.h"

/// Decorations of a frame, in pixels. The client fills the rest of the frame:
/// client width = frame width - 2 * border, client height = frame height -
/// 2 * border - title bar (where the frame has one).
inline constexpr LONG kSizeBorderWidth = 4;  // FCF_SIZEBORDER
inline constexpr LONG kDlgBorderWidth = 3;   // FCF_DLGBORDER
inline constexpr LONG kThinBorderWidth = 1;  // FCF_BORDER
inline constexpr LONG kTitleBarHeight = 20;  // FCF_TITLEBAR

// ---- Anchor block, queue and loop ----------------------------------------

/// Starts the window system on the calling thread, which becomes the UI
/// thread, and loads the display module when a display is there. 0 on failure.
HAB WinInitialize(ULONG options);

/// Ends the window system: destroys every remaining window and help instance
/// and releases the display module.
BOOL WinTerminate(HAB hab);

/// Creates the UI thread's message queue (size 0: the default; the queue
/// grows as needed). There is one queue in the process.
/// REQUIRES: WinInitialize on this thread.
HMQ WinCreateMsgQueue(HAB hab, LONG queue_size);

BOOL WinDestroyMsgQueue(HMQ hmq);

/// Takes the next posted message, waiting for one (and running the display
/// while it waits). False once the message is WM_QUIT, or when there is no
/// queue. The window and range filters are not used: every message is taken
/// in the order it was posted. Posts to windows destroyed meanwhile are dropped.
BOOL WinGetMsg(HAB hab, QMSG *qmsg, HWND filter, ULONG first, ULONG last);

/// As WinGetMsg but never waits: false when no message is queued. With
/// PM_NOREMOVE the message stays queued.
BOOL WinPeekMsg(HAB hab, QMSG *qmsg, HWND filter, ULONG first, ULONG last, ULONG options);

/// Calls the procedure of qmsg->hwnd with the message and returns its reply;
/// 0 for window 0 or a window that no longer exists.
MRESULT WinDispatchMsg(HAB hab, const QMSG *qmsg);

/// Calls the receiver's procedure at once and returns its reply. Window 0
/// (or one that does not exist) does nothing and returns 0.
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/// Queues the message and returns at once; posts are taken in the order they
/// were made. Callable from any thread. Window 0 (and HWND_DESKTOP) posts to
/// the caller's own queue; from a thread without a queue that fails. Fails
/// for a window that does not exist.
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/// The file descriptor that becomes readable while posted messages wait, so
/// a display's own loop can wake for them; -1 without a queue.
int WinQueryQueueWakeFd(HMQ hmq);

/// Waits on the UI thread as poll(2) does (same arguments and results)
/// while the windows stay alive: the display keeps painting them and its
/// tray answering, but the user's input to the windows is not acted on, and
/// posted messages wait in the queue until the wait is over. Without a
/// display it is poll itself. The network calls of the UI thread wait
/// through it (a manual update).
int WinBusyWait(pollfd *fds, nfds_t count, int timeout_ms);

/// Shows a desktop notification (title and text) for the program of frame,
/// through the desktop's notification service; activating it brings the
/// frame up. FALSE, showing nothing, without a display or a service, and
/// while the frame is the active window (the user sees the news there).
BOOL WinNotifyUser(HWND frame, PCSZ title, PCSZ text);

/// Sets the lines that the tray icon of frame shows below the frame's title
/// (its tool tip); null or empty shows the title alone.
BOOL WinSetTrayText(HWND frame, PCSZ text);

// ---- Classes and windows -------------------------------------------------

/// Registers a window class of the program. Fails for a name already
/// registered or a public class ("#n").
BOOL WinRegisterClass(HAB hab, PCSZ name, PFNWP proc, ULONG style, ULONG window_words);

/// Creates a window of a registered or public class. For a program class the
/// procedure gets WM_CREATE (mp1 ctl_data) before the call returns; a
/// non-zero reply aborts the creation. Parent HWND_DESKTOP: a top-level window.
/// A sibling as behind places the window right after it among its parent's
/// children (a dialog's Tab order); HWND_TOP or HWND_BOTTOM places it last.
HWND WinCreateWindow(HWND parent, PCSZ cls, PCSZ text, ULONG style, LONG x, LONG y, LONG cx, LONG cy, HWND owner,
                     HWND behind, ULONG id, PVOID ctl_data, PVOID pres_params);

/// Creates a frame with the decorations of *frame_flags (FCF_) and, when
/// client_class is given, its client window (id FID_CLIENT), whose WM_CREATE
/// runs before the call returns. The icon (FCF_ICON) and accelerator table
/// (FCF_ACCELTABLE) are resources id of module hmod; a missing one leaves the
/// frame without. The frame starts at 0, 0, 0, 0, hidden unless style has
/// WS_VISIBLE.
HWND WinCreateStdWindow(HWND parent, ULONG style, ULONG *frame_flags, PCSZ client_class, PCSZ title, ULONG client_style,
                        HMODULE hmod, ULONG id, HWND *client);

/// Destroys the window and all its descendants (each gets WM_DESTROY, the
/// the window first, then its children). Messages posted to them later, or still queued, are dropped.
BOOL WinDestroyWindow(HWND hwnd);

/// Default processing: WM_CLOSE posts WM_QUIT to the queue; the rest replies 0.
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/// Default processing for dialog procedures. Modeless dialogs are never
/// dismissed by it: WM_COMMAND, WM_CONTROL, WM_CLOSE and WM_INITDLG reply 0.
MRESULT WinDefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/// The child of parent with the id, 0 if none.
HWND WinWindowFromID(HWND parent, ULONG id);

/// WinSendMsg to the dialog's item id.
MRESULT WinSendDlgItemMsg(HWND dlg, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2);

/// Sets a window's text: a frame's title, a control's text, a combination
/// box's shown text, a spin button's shown text. An entry field keeps at most
/// its text limit, cut at a whole UTF-8 character. Sends no notification
/// except EN_CHANGE from an entry field.
BOOL WinSetWindowText(HWND hwnd, PCSZ text);

/// Copies at most size - 1 bytes of the text, never part of a UTF-8
/// character, and a zero into buffer; returns the bytes copied. For a
/// multi-line field, its whole text.
LONG WinQueryWindowText(HWND hwnd, LONG size, PSZ buffer);

LONG WinQueryWindowTextLength(HWND hwnd);

BOOL WinSetDlgItemText(HWND dlg, ULONG id, PCSZ text);
ULONG WinQueryDlgItemText(HWND dlg, ULONG id, LONG size, PSZ buffer);

/// Enables or disables a window (WM_ENABLE to it).
BOOL WinEnableWindow(HWND hwnd, BOOL enable);

/// Sets the bits of mask in a window's word index to those of data; only
/// QWL_STYLE is kept. WS_TABSTOP makes a read-only entry field a Tab stop.
BOOL WinSetWindowBits(HWND hwnd, LONG index, ULONG data, ULONG mask);
BOOL WinIsWindowEnabled(HWND hwnd);
BOOL WinIsWindowVisible(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);

/// Moves the focus: the window losing it gets WM_SETFOCUS (FALSE), and so
/// sends its kill-focus notification (EN_KILLFOCUS, SPBN_KILLFOCUS) to its
/// owner; then the new one gets WM_SETFOCUS (TRUE). hwnd 0 clears the focus.
BOOL WinSetFocus(HWND desktop, HWND hwnd);
HWND WinQueryFocus(HWND desktop);

HWND WinQueryWindow(HWND hwnd, LONG cmd);
inline constexpr LONG QW_PARENT = 5;
inline constexpr LONG QW_OWNER = 6;

/// Places a window. SWP_MOVE and SWP_SIZE set the position and size (a size
/// change sends WM_SIZE to the window; a frame then sizes its client, which
/// gets WM_SIZE with the client size); SWP_SHOW and SWP_HIDE show and hide;
/// SWP_ACTIVATE makes a frame the active one. For a frame, SWP_MINIMIZE,
/// SWP_MAXIMIZE and SWP_RESTORE change its state; while it is minimised or
/// maximised, SWP_MOVE and SWP_SIZE set the geometry it is restored to.
/// Maximised, a frame covers the desktop. Minimising sends no WM_SIZE. A
/// frame moved without a size change sends WM_MOVE to a client whose class
/// has CS_MOVENOTIFY (a size change gives it WM_SIZE instead).
BOOL WinSetWindowPos(HWND hwnd, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);

/// Fills *swp with the window's position and size; fl holds the state:
/// SWP_MINIMIZE, SWP_MAXIMIZE, SWP_HIDE (not visible). A minimised frame
/// reports the geometry it is restored to.
BOOL WinQueryWindowPos(HWND hwnd, SWP *swp);

/// Asks for a repaint of the window (and its children); the display redraws.
BOOL WinInvalidateRect(HWND hwnd, const RECTL *rect, BOOL include_children);

// ---- Dialogs and resources -----------------------------------------------

/// Registers the program file's own resources (module 0). The data stays the
/// caller's and must outlive every use.
void WinSetProgramResources(const ResourceModule *resources);

/// The resources of hmod: 0 is the program file, otherwise a module loaded
/// by DosLoadModule that exports kResourceModuleSymbol. Null when it has none.
const ResourceModule *WinQueryResourceModule(HMODULE hmod);

/// Builds a modeless dialog from template id of module hmod: the dialog and
/// its controls are created, then proc gets WM_INITDLG (mp2 params) before
/// the call returns. 0 on failure (a missing or damaged template), with the
/// reason in WinGetErrorInfo.
HWND WinLoadDlg(HWND parent, HWND owner, PFNWP proc, HMODULE hmod, ULONG id, PVOID params);

/// Converts count points of a dialog in place: from dialog units to the
/// pixels of its window coordinates when to_window is TRUE, else back (each
/// rounded to the nearest). FALSE for a window that is no dialog.
BOOL WinMapDlgPoints(HWND dlg, POINTL *points, ULONG count, BOOL to_window);

/// Loads string id of module hmod: at most size - 1 bytes, whole UTF-8
/// characters, and a zero. Returns the bytes copied, 0 when there is no such
/// string (buffer then holds the empty text).
LONG WinLoadString(HAB hab, HMODULE hmod, ULONG id, LONG size, PSZ buffer);

/// Loads pointer (icon) id of module hmod; 0 if none. The handle stays valid
/// until WinTerminate.
HPOINTER WinLoadPointer(HWND desktop, HMODULE hmod, ULONG id);

/// Loads accelerator table id of module hmod; 0 if none.
HACCEL WinLoadAccelTable(HAB hab, HMODULE hmod, ULONG id);

// ---- Message box, help, errors -------------------------------------------

/// Shows a message box modal to the application and returns the button
/// pressed (MBID_). Headless, the title and text go to standard error and the
/// first button of the style's set is returned at once.
ULONG WinMessageBox(HWND parent, HWND owner, PCSZ text, PCSZ title, ULONG id, ULONG style);

/// Creates a help instance from the help library named by
/// pszHelpLibraryName (a file name, found with LocateProgramFile) titled
/// pszHelpWindowTitle. Headless no instance is created: 0, with ulReturnCode
/// HMERR_NO_DISPLAY. A damaged library keeps the panels it could read and
/// says what was wrong on standard error.
HWND WinCreateHelpInstance(HAB hab, HELPINIT *init);

/// Ties a help instance to a frame.
BOOL WinAssociateHelpInstance(HWND help, HWND frame);

BOOL WinDestroyHelpInstance(HWND help);

// A help instance answers HM_DISPLAY_HELP (mp1 the panel number, mp2
// HM_RESOURCEID): 0 when the panel is shown, HMERR_NO_PANEL otherwise.

/// The last error of a failing call on this thread as an ERRINFO block, or
/// null when no call failed. Release it with WinFreeErrorInfo.
ERRINFO *WinGetErrorInfo(HAB hab);
BOOL WinFreeErrorInfo(ERRINFO *info);

/// The last error id on this thread, which is then reset (0: none).
ERRORID WinGetLastError(HAB hab);

/// True when a display module is drawing the windows; false headless.
/// REQUIRES: WinInitialize on this thread.
BOOL WinQueryDisplayActive();
