// SPDX-License-Identifier: GPL-2.0-or-later
// The input interface: the user's actions, turned into what the window
// procedures receive.
//
// The display module calls these when the user acts on a window, and tests
// call them to act as the user: both take the same path. Every call delivers
// its messages at once (sent, not posted) and returns after the procedures
// have run. Focus rules follow the pointer: a click on a control that takes
// the focus moves the focus to it first, so the window losing the focus sends
// its kill-focus notification (EN_KILLFOCUS, SPBN_KILLFOCUS as WM_CONTROL to
// its owner) before the clicked control acts. Buttons with BS_NOPOINTERFOCUS
// and accelerator keys leave the focus where it is.
//
// Notifications: WM_CONTROL with mp1 = MPFROM2SHORT(id, code) and mp2 = the
// control; WM_COMMAND with mp1 = the command id and mp2 =
// MPFROM2SHORT(CMDSRC_, TRUE for the pointer); a BS_HELP button sends WM_HELP
// with the same parameters instead.
//
// Thread rules: UI thread only.
// Each call returns FALSE, doing nothing, when the window does not exist, is
// of the wrong kind, or is disabled (or inside a disabled window).
#pragma once

#include "platform/pm/pm_types.h"

/// Clicks a button: a push button gives WM_COMMAND (or WM_HELP with
/// BS_HELP) to its owner; an auto radio button checks itself and clears the
/// others of its group (bounded by WS_GROUP); an auto check box toggles; radio
/// and check buttons then send BN_CLICKED.
BOOL InputClick(HWND button);

/// Replaces the text the user typed into an entry field or a spin button
/// (not ES_READONLY, not SPBS_READONLY). The focus moves there first. An
/// entry field keeps at most its text limit and sends EN_CHANGE; a spin
/// button's typed text is checked against its items when it loses the focus.
BOOL InputType(HWND control, PCSZ text);

/// Moves the focus to a window, as a click on it or the Tab key would.
/// Windows that take no focus refuse: static texts, group boxes, read-only
/// entry fields, hidden or disabled windows.
BOOL InputFocus(HWND window);

/// Picks item index of a list-only combination box: the focus moves there,
/// the shown text becomes the item's and the owner gets CBN_EFCHANGE.
BOOL InputPickItem(HWND combo, LONG index);

/// Spins a spin button steps items forward (positive) or back, wrapping at
/// the ends; the focus moves there first. The owner gets SPBN_UPARROW or
/// SPBN_DOWNARROW, then SPBN_CHANGE.
BOOL InputSpin(HWND spin, LONG steps);

/// Moves the insertion point of a multi-line field to byte offset (kept at a
/// character boundary within the text); the focus moves there first.
BOOL InputMoveCursor(HWND mle, ULONG offset);

/// Picks the notebook tab of page_id: the notebook takes the focus and the
/// page comes to the top (BKN_PAGESELECTED to the notebook's owner).
BOOL InputPickTab(HWND notebook, ULONG page_id);

/// Presses a key: fs holds AF_VIRTUALKEY (key a VK_ value) or AF_CHAR (key a
/// character), with AF_SHIFT, AF_CONTROL, AF_ALT. In order: the accelerator
/// table of the frame that holds the focus (else the active frame) gives
/// WM_COMMAND with CMDSRC_ACCELERATOR to that frame, which passes it to its
/// client, without moving the focus; Tab and Shift+Tab move the focus through
/// the dialog holding it: its WS_TABSTOP controls and, of each radio group,
/// the checked button (or its first), in template order; on a notebook page
/// the cycle begins with the notebook's tabs and ends with the button area's
/// buttons from left to right. The arrow keys on a radio button move to the
/// next or previous button of its group and select it. Ctrl+Tab, Ctrl+PgDn
/// and Alt+PgDn turn the notebook holding the focus to the next page,
/// Ctrl+Shift+Tab, Ctrl+PgUp and Alt+PgUp to the previous one (wrapping; the
/// notebook takes the focus, as for a tab). F1 sends WM_HELP (mp2
/// CMDSRC_ACCELERATOR) to the client of the focus's frame. A
/// mnemonic ("~x" in a control's text) with Alt acts as a click on that
/// control (a plain letter is never a mnemonic, wherever the focus is); Space
/// on a focused button clicks it. FALSE when nothing took the key.
BOOL InputKey(USHORT fs, USHORT key);

/// The user moved or resized a frame (outer geometry in desktop pixels).
BOOL InputResize(HWND frame, LONG x, LONG y, LONG cx, LONG cy);

/// The frame's minimise, maximise, restore and hide buttons: the frame gets
/// WM_SYSCOMMAND SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE or SC_HIDE. A hidden
/// frame is still reached, so that it can be brought back.
BOOL InputMinimize(HWND frame);
BOOL InputMaximize(HWND frame);
/// Restores a minimised or maximised frame to its normal geometry. A hidden
/// frame (never shown, or hidden by its hide button) is shown and activated
/// as SWP_SHOW | SWP_ACTIVATE would, and restored as well when it was
/// minimised; a hidden maximised frame stays maximised. The client gets
/// WM_SIZE only when the frame's size changes.
BOOL InputRestore(HWND frame);
BOOL InputHide(HWND frame);

/// Close from the frame's system menu: the frame gets WM_SYSCOMMAND SC_CLOSE
/// and gives its client WM_CLOSE.
BOOL InputClose(HWND frame);

/// The user closed the help window of a help instance.
BOOL InputCloseHelp(HWND help);
