// SPDX-License-Identifier: GPL-2.0-or-later
// Types, messages and constants of the window system (platform/pm).
//
// The program and the display module both speak in these. Values that the
// program's description fixes (WM_USER, BKS_TABBEDDIALOG, the frame flags, the
// SWP_ state bits, MLM_ and SPBN_ numbers) are kept; the others are ours.
// Thread rules: plain constants and inline conversions; no state.
#pragma once

#include <cstdint>

#include "platform/base/platform_types.h"

// The handles (HWND, HAB, ...) are in platform/base/platform_types.h.

// Message parameters and replies are pointer-sized: they carry pointers and
// window handles, and a signed result travels with its sign.
using MPARAM = std::intptr_t;
using MRESULT = std::intptr_t;

using PFNWP = MRESULT (*)(HWND, ULONG, MPARAM, MPARAM);

inline constexpr HWND HWND_DESKTOP = 1;
inline constexpr HWND HWND_OBJECT = 2;
inline constexpr HWND HWND_TOP = 3;
inline constexpr HWND HWND_BOTTOM = 4;

inline constexpr MPARAM MPVOID = 0;
constexpr MPARAM MPFROMLONG(LONG v) { return static_cast<MPARAM>(v); }
constexpr MPARAM MPFROMSHORT(USHORT v) { return static_cast<MPARAM>(v); }
constexpr MPARAM MPFROM2SHORT(USHORT lo, USHORT hi) {
  return static_cast<MPARAM>(static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16));
}
inline MPARAM MPFROMP(const void *p) { return reinterpret_cast<MPARAM>(p); }
inline MPARAM MPFROMHWND(HWND h) { return static_cast<MPARAM>(h); }
constexpr LONG LONGFROMMP(MPARAM mp) { return static_cast<LONG>(mp); }
constexpr ULONG ULONGFROMMP(MPARAM mp) { return static_cast<ULONG>(mp); }
constexpr USHORT SHORT1FROMMP(MPARAM mp) { return static_cast<USHORT>(static_cast<ULONG>(mp) & 0xFFFF); }
constexpr USHORT SHORT2FROMMP(MPARAM mp) { return static_cast<USHORT>((static_cast<ULONG>(mp) >> 16) & 0xFFFF); }
inline void *PVOIDFROMMP(MPARAM mp) { return reinterpret_cast<void *>(mp); }
constexpr HWND HWNDFROMMP(MPARAM mp) { return static_cast<HWND>(mp); }
constexpr MRESULT MRFROMLONG(LONG v) { return static_cast<MRESULT>(v); }
constexpr LONG LONGFROMMR(MRESULT mr) { return static_cast<LONG>(mr); }

// ---- Messages ------------------------------------------------------------
inline constexpr ULONG WM_NULL = 0x0000;
inline constexpr ULONG WM_CREATE = 0x0001;
inline constexpr ULONG WM_DESTROY = 0x0002;
inline constexpr ULONG WM_ENABLE = 0x0004;
inline constexpr ULONG WM_SHOW = 0x0005;
inline constexpr ULONG WM_MOVE = 0x0006;
inline constexpr ULONG WM_SIZE = 0x0007;
inline constexpr ULONG WM_ACTIVATE = 0x000D;
inline constexpr ULONG WM_SETFOCUS = 0x000F;
inline constexpr ULONG WM_COMMAND = 0x0020;
inline constexpr ULONG WM_SYSCOMMAND = 0x0021;
inline constexpr ULONG WM_HELP = 0x0022;
inline constexpr ULONG WM_PAINT = 0x0023;
inline constexpr ULONG WM_CLOSE = 0x0029;
inline constexpr ULONG WM_QUIT = 0x002A;
inline constexpr ULONG WM_CONTROL = 0x0030;
inline constexpr ULONG WM_INITDLG = 0x003B;
inline constexpr ULONG WM_ERASEBACKGROUND = 0x004F;
inline constexpr ULONG WM_CHAR = 0x007A;
inline constexpr ULONG WM_SETICON = 0x0050;
inline constexpr ULONG WM_USER = 0x1000;

// WM_SETFOCUS: mp1 the other window, mp2 TRUE when gaining the focus.
// WM_SIZE: mp1 the old size, mp2 the new size (cx low, cy high 16 bits).
// WM_SHOW: mp1 TRUE when shown. WM_ENABLE: mp1 TRUE when enabled.

// WM_COMMAND sources (high word of mp2).
inline constexpr USHORT CMDSRC_PUSHBUTTON = 1;
inline constexpr USHORT CMDSRC_MENU = 2;
inline constexpr USHORT CMDSRC_ACCELERATOR = 3;
inline constexpr USHORT CMDSRC_OTHER = 0;

// System commands.
inline constexpr USHORT SC_CLOSE = 0x8004;
inline constexpr USHORT SC_MINIMIZE = 0x8002;
inline constexpr USHORT SC_MAXIMIZE = 0x8003;
inline constexpr USHORT SC_RESTORE = 0x8008;
inline constexpr USHORT SC_HIDE = 0x8011;
/// Brings the frame to the user: shown, restored from minimised, activated
/// and raised, as the tray's Open or a second start of the program asks.
inline constexpr USHORT SC_OPEN = 0x8012;

// Command ids of the standard buttons.
inline constexpr USHORT DID_OK = 1;
inline constexpr USHORT DID_CANCEL = 2;

// Ids of the frame's own windows.
inline constexpr USHORT FID_SYSMENU = 0x8002;
inline constexpr USHORT FID_TITLEBAR = 0x8003;
inline constexpr USHORT FID_MINMAX = 0x8004;
inline constexpr USHORT FID_CLIENT = 0x8008;

// ---- Window classes ------------------------------------------------------
inline constexpr PCSZ WC_FRAME = "#1";
inline constexpr PCSZ WC_COMBOBOX = "#2";
inline constexpr PCSZ WC_BUTTON = "#3";
inline constexpr PCSZ WC_STATIC = "#5";
inline constexpr PCSZ WC_ENTRYFIELD = "#6";
inline constexpr PCSZ WC_LISTBOX = "#7";
inline constexpr PCSZ WC_MLE = "#10";
inline constexpr PCSZ WC_SPINBUTTON = "#32";
inline constexpr PCSZ WC_NOTEBOOK = "#40";

// ---- Window styles -------------------------------------------------------
inline constexpr ULONG WS_VISIBLE = 0x80000000;
inline constexpr ULONG WS_DISABLED = 0x40000000;
inline constexpr ULONG WS_CLIPCHILDREN = 0x20000000;
inline constexpr ULONG WS_CLIPSIBLINGS = 0x10000000;
inline constexpr ULONG WS_PARENTCLIP = 0x08000000;
inline constexpr ULONG WS_SAVEBITS = 0x04000000;
inline constexpr ULONG WS_SYNCPAINT = 0x02000000;
inline constexpr ULONG WS_MINIMIZED = 0x01000000;
inline constexpr ULONG WS_MAXIMIZED = 0x00800000;
inline constexpr ULONG WS_GROUP = 0x00010000;
inline constexpr ULONG WS_TABSTOP = 0x00020000;
/// WinSetWindowBits: the window's style.
inline constexpr LONG QWL_STYLE = -2;

inline constexpr ULONG CS_MOVENOTIFY = 0x00000001;
inline constexpr ULONG CS_SIZEREDRAW = 0x00000004;

// Frame creation flags.
inline constexpr ULONG FCF_TITLEBAR = 0x00000001;
inline constexpr ULONG FCF_SYSMENU = 0x00000002;
inline constexpr ULONG FCF_MENU = 0x00000004;
inline constexpr ULONG FCF_SIZEBORDER = 0x00000008;
inline constexpr ULONG FCF_MINBUTTON = 0x00000010;
inline constexpr ULONG FCF_MAXBUTTON = 0x00000020;
inline constexpr ULONG FCF_MINMAX = FCF_MINBUTTON | FCF_MAXBUTTON;
inline constexpr ULONG FCF_VERTSCROLL = 0x00000040;
inline constexpr ULONG FCF_HORZSCROLL = 0x00000080;
inline constexpr ULONG FCF_DLGBORDER = 0x00000100;
inline constexpr ULONG FCF_BORDER = 0x00000200;
inline constexpr ULONG FCF_SHELLPOSITION = 0x00000400;
inline constexpr ULONG FCF_TASKLIST = 0x00000800;
inline constexpr ULONG FCF_NOBYTEALIGN = 0x00001000;
inline constexpr ULONG FCF_NOMOVEWITHOWNER = 0x00002000;
inline constexpr ULONG FCF_ICON = 0x00004000;
inline constexpr ULONG FCF_ACCELTABLE = 0x00008000;
inline constexpr ULONG FCF_HIDEBUTTON = 0x01000000;
static_assert((FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_TASKLIST | FCF_ICON |
               FCF_ACCELTABLE) == 0xC83B);

// Static styles.
inline constexpr ULONG SS_TEXT = 0x0001;
inline constexpr ULONG SS_GROUPBOX = 0x0005;
inline constexpr ULONG DT_LEFT = 0x0000;
inline constexpr ULONG DT_TOP = 0x0000;

// Button styles.
inline constexpr ULONG BS_PUSHBUTTON = 0x0000;
inline constexpr ULONG BS_CHECKBOX = 0x0001;
inline constexpr ULONG BS_AUTOCHECKBOX = 0x0002;
inline constexpr ULONG BS_RADIOBUTTON = 0x0003;
inline constexpr ULONG BS_AUTORADIOBUTTON = 0x0004;
inline constexpr ULONG BS_PRIMARYSTYLES = 0x000F;
inline constexpr ULONG BS_HELP = 0x0100;
inline constexpr ULONG BS_DEFAULT = 0x0400;
inline constexpr ULONG BS_NOPOINTERFOCUS = 0x0800;
inline constexpr ULONG BS_NOTEBOOKBUTTON = 0x1000;  // a push button shown in the notebook's button area

// Entry field styles.
inline constexpr ULONG ES_LEFT = 0x0000;
inline constexpr ULONG ES_CENTER = 0x0001;
inline constexpr ULONG ES_RIGHT = 0x0002;
inline constexpr ULONG ES_AUTOSCROLL = 0x0004;
inline constexpr ULONG ES_MARGIN = 0x0008;
inline constexpr ULONG ES_AUTOTAB = 0x0010;
inline constexpr ULONG ES_READONLY = 0x0020;
inline constexpr ULONG ES_UNREADABLE = 0x0080;

// Combination box styles.
inline constexpr ULONG CBS_SIMPLE = 0x0001;
inline constexpr ULONG CBS_DROPDOWN = 0x0002;
inline constexpr ULONG CBS_DROPDOWNLIST = 0x0004;

// Spin button styles.
inline constexpr ULONG SPBS_ALLCHARACTERS = 0x0000;
inline constexpr ULONG SPBS_MASTER = 0x0010;
inline constexpr ULONG SPBS_SERVANT = 0x0000;
inline constexpr ULONG SPBS_READONLY = 0x0001;
inline constexpr ULONG SPBS_JUSTDEFAULT = 0x0000;

// Multi-line entry field styles.
inline constexpr ULONG MLS_WORDWRAP = 0x0001;
inline constexpr ULONG MLS_BORDER = 0x0002;
inline constexpr ULONG MLS_VSCROLL = 0x0004;
inline constexpr ULONG MLS_HSCROLL = 0x0008;
inline constexpr ULONG MLS_READONLY = 0x0010;

// Notebook styles.
inline constexpr ULONG BKS_BUTTONAREA = 0x0200;
inline constexpr ULONG BKS_TABBEDDIALOG = 0x0800;

// ---- Control messages and notifications ----------------------------------
// Buttons.
inline constexpr ULONG BM_CLICK = 0x0120;
inline constexpr ULONG BM_QUERYCHECKINDEX = 0x0121;
inline constexpr ULONG BM_QUERYHILITE = 0x0122;
inline constexpr ULONG BM_SETHILITE = 0x0123;
inline constexpr ULONG BM_QUERYCHECK = 0x0124;
inline constexpr ULONG BM_SETCHECK = 0x0125;
inline constexpr ULONG BM_SETDEFAULT = 0x0126;
inline constexpr USHORT BN_CLICKED = 1;
inline constexpr USHORT BN_DBLCLICKED = 2;

// Entry fields.
inline constexpr ULONG EM_QUERYCHANGED = 0x0140;
inline constexpr ULONG EM_SETTEXTLIMIT = 0x0143;
inline constexpr ULONG EM_QUERYTEXTLIMIT = 0x0144;  // ours: the limit in bytes
// The text limit of an entry field, in bytes of UTF-8, until EM_SETTEXTLIMIT
// changes it: room for every text the program sets (a name of 159 characters).
inline constexpr ULONG kDefaultTextLimit = 256;
inline constexpr USHORT EN_SETFOCUS = 0x0001;
inline constexpr USHORT EN_KILLFOCUS = 0x0002;
inline constexpr USHORT EN_CHANGE = 0x0004;

// List and combination boxes.
inline constexpr ULONG LM_QUERYITEMCOUNT = 0x0160;
inline constexpr ULONG LM_INSERTITEM = 0x0161;
inline constexpr ULONG LM_DELETEALL = 0x016E;
inline constexpr ULONG LM_QUERYITEMTEXT = 0x0168;
inline constexpr ULONG LM_SELECTITEM = 0x0164;
inline constexpr ULONG LM_QUERYSELECTION = 0x0165;
inline constexpr SHORT LIT_END = -1;
inline constexpr SHORT LIT_NONE = -1;
inline constexpr SHORT LIT_ERROR = -3;
inline constexpr USHORT CBN_EFCHANGE = 1;
inline constexpr USHORT CBN_SHOWLIST = 3;
inline constexpr USHORT CBN_ENTER = 6;

// Spin buttons.
inline constexpr ULONG SPBM_SETARRAY = 0x0201;
inline constexpr ULONG SPBM_SETCURRENTVALUE = 0x0204;
inline constexpr ULONG SPBM_QUERYVALUE = 0x0205;
inline constexpr ULONG SPBM_SPINUP = 0x0207;
inline constexpr ULONG SPBM_SPINDOWN = 0x0208;
inline constexpr USHORT SPBN_UPARROW = 0x020A;
inline constexpr USHORT SPBN_DOWNARROW = 0x020B;
inline constexpr USHORT SPBN_ENDSPIN = 0x020C;
inline constexpr USHORT SPBN_CHANGE = 0x020D;
inline constexpr USHORT SPBN_SETFOCUS = 0x020E;
inline constexpr USHORT SPBN_KILLFOCUS = 0x020F;
inline constexpr USHORT SPBQ_UPDATEIFVALID = 0;
inline constexpr USHORT SPBQ_ALWAYSUPDATE = 1;
inline constexpr USHORT SPBQ_DONOTUPDATE = 3;
inline constexpr ULONG SPBM_SETTEXTLIMIT = 0x0209;

// Multi-line entry fields.
inline constexpr ULONG MLM_INSERT = 0x01C9;
inline constexpr ULONG MLM_SETSEL = 0x01CA;
inline constexpr ULONG MLM_QUERYSEL = 0x01CB;
inline constexpr ULONG MLM_QUERYTEXTLENGTH = 0x01C3;
inline constexpr ULONG MLM_QUERYLINECOUNT = 0x01C5;
inline constexpr USHORT MLFQS_MINSEL = 0;  // MLM_QUERYSEL: which end
inline constexpr USHORT MLFQS_MAXSEL = 1;
inline constexpr USHORT MLFQS_ANCHORSEL = 2;
inline constexpr USHORT MLFQS_CURSORSEL = 3;
inline constexpr ULONG MLM_QUERYTEXT = 0x01D0;  // ours: mp1 buffer, mp2 size; returns the length copied
// The newest lines a multi-line field keeps; see WinSendMsg's MLM_INSERT.
inline constexpr ULONG kMleLineLimit = 10000;

// Notebooks.
inline constexpr ULONG BKM_INSERTPAGE = 0x0353;
inline constexpr ULONG BKM_DELETEPAGE = 0x0354;
inline constexpr ULONG BKM_TURNTOPAGE = 0x0355;
inline constexpr ULONG BKM_QUERYPAGECOUNT = 0x0356;
inline constexpr ULONG BKM_QUERYPAGEID = 0x0357;
inline constexpr ULONG BKM_QUERYPAGEWINDOWHWND = 0x035B;
inline constexpr ULONG BKM_SETPAGEWINDOWHWND = 0x035F;
inline constexpr ULONG BKM_SETTABTEXT = 0x0364;
inline constexpr ULONG BKM_QUERYTABTEXT = 0x0365;
inline constexpr USHORT BKA_MAJOR = 0x0040;
inline constexpr USHORT BKA_MINOR = 0x0080;
inline constexpr USHORT BKA_AUTOPAGESIZE = 0x0100;
inline constexpr USHORT BKA_STATUSTEXTON = 0x0001;
inline constexpr USHORT BKA_FIRST = 4;
inline constexpr USHORT BKA_LAST = 2;
inline constexpr USHORT BKA_NEXT = 8;
inline constexpr USHORT BKA_PREV = 16;
inline constexpr USHORT BKA_TOP = 32;
static_assert((BKA_MAJOR | BKA_STATUSTEXTON | BKA_AUTOPAGESIZE) == 0x0141);
inline constexpr USHORT BKN_PAGESELECTED = 130;
inline constexpr USHORT BKA_SINGLE = 0x0001;  // BKM_DELETEPAGE: the one page

// mp2 of BKM_QUERYTABTEXT: the buffer and its size.
struct BOOKTEXT {
  PSZ pString;
  ULONG textLen;
};

// mp2 of the BKN_PAGESELECTED notification.
struct PAGESELECTNOTIFY {
  HWND hwndBook;
  ULONG ulPageIdCur;
  ULONG ulPageIdNew;
};

// ---- Window positions ----------------------------------------------------
inline constexpr ULONG SWP_SIZE = 0x0001;
inline constexpr ULONG SWP_MOVE = 0x0002;
inline constexpr ULONG SWP_ZORDER = 0x0004;
inline constexpr ULONG SWP_SHOW = 0x0008;
inline constexpr ULONG SWP_HIDE = 0x0010;
inline constexpr ULONG SWP_NOREDRAW = 0x0020;
inline constexpr ULONG SWP_NOADJUST = 0x0040;
inline constexpr ULONG SWP_ACTIVATE = 0x0080;
inline constexpr ULONG SWP_DEACTIVATE = 0x0100;
inline constexpr ULONG SWP_MINIMIZE = 0x0400;
inline constexpr ULONG SWP_MAXIMIZE = 0x0800;
inline constexpr ULONG SWP_RESTORE = 0x1000;
static_assert((SWP_MINIMIZE | SWP_MAXIMIZE | SWP_HIDE) == 0x0C10);

struct SWP {
  ULONG fl;  // SWP_ flags; for a query, the state: SWP_MINIMIZE, SWP_MAXIMIZE, SWP_HIDE
  LONG cy;
  LONG cx;
  LONG y;
  LONG x;
  HWND hwndInsertBehind;
  HWND hwnd;
};

struct POINTL {
  LONG x;
  LONG y;
};

struct RECTL {
  LONG xLeft;
  LONG yBottom;
  LONG xRight;
  LONG yTop;
};

struct QMSG {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
  ULONG time;
};

// Strings that a frame's resource module (the one WinCreateStdWindow is
// given) may hold for the window system's own texts: the tray menu's two
// items, and the language of the module's texts as a code such as "de", which
// the display's own texts (context menus, message box buttons) follow.
// Missing ones leave those texts English.
inline constexpr ULONG kFrameOpenString = 310;
inline constexpr ULONG kFrameCloseString = 311;
inline constexpr ULONG kFrameLanguageString = 312;

// Keys and accelerators.
inline constexpr USHORT VK_F1 = 0x20;
inline constexpr USHORT VK_F3 = 0x22;
inline constexpr USHORT VK_TAB = 0x06;
inline constexpr USHORT VK_ENTER = 0x1E;
inline constexpr USHORT VK_NEWLINE = 0x08;
inline constexpr USHORT VK_ESC = 0x0F;
inline constexpr USHORT VK_SPACE = 0x0A;
inline constexpr USHORT VK_PAGEUP = 0x11;
inline constexpr USHORT VK_PAGEDOWN = 0x12;
inline constexpr USHORT VK_LEFT = 0x15;
inline constexpr USHORT VK_UP = 0x16;
inline constexpr USHORT VK_RIGHT = 0x17;
inline constexpr USHORT VK_DOWN = 0x18;
inline constexpr USHORT AF_CHAR = 0x0001;
inline constexpr USHORT AF_VIRTUALKEY = 0x0002;
inline constexpr USHORT AF_SHIFT = 0x0008;
inline constexpr USHORT AF_CONTROL = 0x0010;
inline constexpr USHORT AF_ALT = 0x0020;

// ---- Message boxes -------------------------------------------------------
inline constexpr ULONG MB_OK = 0x0000;
inline constexpr ULONG MB_OKCANCEL = 0x0001;
inline constexpr ULONG MB_RETRYCANCEL = 0x0002;
inline constexpr ULONG MB_ABORTRETRYIGNORE = 0x0003;
inline constexpr ULONG MB_YESNO = 0x0004;
inline constexpr ULONG MB_YESNOCANCEL = 0x0005;
inline constexpr ULONG MB_ENTER = 0x0007;
inline constexpr ULONG MB_CANCEL = 0x0006;
inline constexpr ULONG MB_ICONHAND = 0x0040;
inline constexpr ULONG MB_MOVEABLE = 0x4000;
inline constexpr ULONG MB_APPLMODAL = 0x0000;
static_assert((MB_MOVEABLE | MB_ICONHAND | MB_CANCEL) == 0x4046);
inline constexpr ULONG MBID_OK = 1;
inline constexpr ULONG MBID_CANCEL = 2;
inline constexpr ULONG MBID_RETRY = 3;
inline constexpr ULONG MBID_ABORT = 4;
inline constexpr ULONG MBID_IGNORE = 5;
inline constexpr ULONG MBID_YES = 6;
inline constexpr ULONG MBID_NO = 7;
inline constexpr ULONG MBID_ENTER = 9;
inline constexpr ULONG MBID_ERROR = 0xFFFF;

// WinPeekMsg options.
inline constexpr ULONG PM_REMOVE = 0x0001;
inline constexpr ULONG PM_NOREMOVE = 0x0000;

// ---- Help Manager --------------------------------------------------------
inline constexpr ULONG HM_DISPLAY_HELP = 0x0222;
inline constexpr ULONG HM_ERROR = 0x022E;
inline constexpr USHORT HM_RESOURCEID = 0;
inline constexpr USHORT HM_PANELNAME = 1;
// ulReturnCode of HELPINIT after a failed WinCreateHelpInstance.
inline constexpr ULONG HMERR_NO_DISPLAY = 0x1001;     // no display: no help window can be shown
inline constexpr ULONG HMERR_OPEN_LIB_FILE = 0x1002;  // the help library was not found or not read
inline constexpr ULONG HMERR_NO_PANELS = 0x1003;      // the help library holds no readable panel
// Reply of HM_DISPLAY_HELP for a panel the library lacks (0 is success).
inline constexpr ULONG HMERR_NO_PANEL = 0x1004;

struct HELPINIT {
  ULONG cb;
  ULONG ulReturnCode;
  PSZ pszTutorialName;
  ULONG phtHelpTable;  // a resource id, marked by a high word of 0xFFFF
  HMODULE hmodHelpTableModule;
  HMODULE hmodAccelActionBarModule;
  ULONG idAccelTable;
  ULONG idActionBar;
  PSZ pszHelpWindowTitle;
  ULONG fShowPanelId;
  PSZ pszHelpLibraryName;
};

// ---- Error information ---------------------------------------------------
// The block WinGetErrorInfo returns: offaoffszMsg leads to an array of 16-bit
// offsets from the start of the block, each giving one message text.
struct ERRINFO {
  ULONG cbFixedErrInfo;
  ULONG idError;
  ULONG cDetailLevel;
  ULONG offaoffszMsg;
  ULONG offBinaryData;
};

// Error ids: severity in the high word, the code in the low word.
using ERRORID = ULONG;
inline constexpr USHORT SEVERITY_WARNING = 0x0002;
inline constexpr USHORT SEVERITY_ERROR = 0x0004;
constexpr ERRORID MAKEERRORID(USHORT severity, USHORT error) { return (static_cast<ULONG>(severity) << 16) | error; }
constexpr USHORT ERRORIDERROR(ERRORID id) { return static_cast<USHORT>(id & 0xFFFF); }
inline constexpr USHORT PMERR_INVALID_HWND = 0x1001;
inline constexpr USHORT PMERR_INVALID_HAB = 0x1002;
inline constexpr USHORT PMERR_INVALID_PARAMETER = 0x1003;
inline constexpr USHORT PMERR_NO_MSG_QUEUE = 0x1004;
inline constexpr USHORT PMERR_MSG_QUEUE_ALREADY_EXISTS = 0x1005;
inline constexpr USHORT PMERR_RESOURCE_NOT_FOUND = 0x1006;
inline constexpr USHORT PMERR_INVALID_TEMPLATE = 0x1007;
inline constexpr USHORT PMERR_CLASS_NOT_REGISTERED = 0x1008;
inline constexpr USHORT PMERR_CLASS_ALREADY_REGISTERED = 0x1009;
inline constexpr USHORT PMERR_CREATE_FAILED = 0x100A;
inline constexpr USHORT PMERR_INVALID_MODULE = 0x100B;
inline constexpr USHORT PMERR_NOT_INITIALIZED = 0x100C;
