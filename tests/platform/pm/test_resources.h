// SPDX-License-Identifier: GPL-2.0-or-later
// Resources of the window-system tests: a dialog with every control class,
// two notebook pages, a damaged template, a dialog whose controls start with
// a text longer than the default text limit, strings, a pointer and F3.
#pragma once

#include "platform/pm/resource_types.h"

inline constexpr USHORT kAllControlsDialog = 100;
inline constexpr USHORT kPageA = 101;
inline constexpr USHORT kPageB = 102;
inline constexpr USHORT kDamagedDialog = 103;
inline constexpr USHORT kLongTextsDialog = 104;
inline constexpr USHORT kFrameId = 256;
inline constexpr USHORT kCloseCommand = 258;

// Control ids of kAllControlsDialog.
enum : USHORT {
  kName = 11,
  kSecret = 12,
  kShown = 13,
  kAlpha = 21,
  kBeta = 22,
  kGamma = 23,
  kRepeat = 24,
  kList = 31,
  kSpin = 32,
  kLog = 33,
  kNext = 41,
  kHelp = 42,
  kQuiet = 43,
};

// Control ids of kLongTextsDialog: an entry field, a spin button and a
// multi-line field, each with kLongText as its template text.
enum : USHORT {
  kLongField = 51,
  kLongSpin = 52,
  kLongLog = 53,
};

/// kDefaultTextLimit - 1 letters, a two-byte character that would need the
/// bytes at the limit and past it, and more letters.
extern const char *const kLongText;

extern const ResourceModule kTestResources;
