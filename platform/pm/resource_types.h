// SPDX-License-Identifier: GPL-2.0-or-later
// The resource records of the program file and of language modules.
//
// Resources are plain constant data: a string table, dialog templates in
// dialog units, accelerator tables and pointers (icons). The program file
// registers its own with WinSetProgramResources; a language module is a
// shared object that exports one ResourceModule under the symbol named by
// kResourceModuleSymbol and holds nothing else.
//
// Help files are UTF-8 text files of this form, one panel per page:
//
//   # a comment line (only before the first panel)
//   .panel 260 Title of the panel
//   A paragraph of text, which may run over
//   several lines.
//
//   Another paragraph; a blank line separates paragraphs.
//   .panel 270 Title of the next panel
//   ...
//
// Thread rules: the data is immutable; any thread may read it.
#pragma once

#include "platform/pm/pm_types.h"

struct StringResource {
  USHORT id;
  PCSZ text;  // UTF-8
};

// One item of a dialog template. Item 0 is the dialog window itself (class
// WC_FRAME); the others are its controls in template order, which is also the
// order of radio groups (WS_GROUP starts a group) and of the keyboard tab order.
// Coordinates are dialog units from the lower-left corner of the dialog, y upward;
// a horizontal unit is a quarter of the average character width, a vertical unit
// an eighth of the character height.
struct DialogItem {
  PCSZ window_class;  // WC_FRAME, WC_STATIC, WC_BUTTON, WC_ENTRYFIELD, ...
  USHORT id;          // 0xFFFF: no id
  PCSZ text;
  ULONG style;
  SHORT x, y, cx, cy;
};
inline constexpr USHORT kNoItemId = 0xFFFF;

struct DialogTemplate {
  USHORT id;
  USHORT codepage;
  const DialogItem *items;
  USHORT item_count;
};

struct AcceleratorEntry {
  USHORT fs;   // AF_ flags
  USHORT key;  // a virtual key (AF_VIRTUALKEY) or a character
  USHORT cmd;  // the WM_COMMAND id it gives
};

struct AcceleratorTable {
  USHORT id;
  USHORT codepage;
  const AcceleratorEntry *entries;
  USHORT entry_count;
};

/// One rendering of a pointer: a square PNG of size pixels.
struct PointerImage {
  USHORT size;
  const unsigned char *png;
  ULONG png_size;
};

// A pointer (icon): the drawing as SVG, its 32x32 rendering as PNG bytes and,
// where the module has them, renderings in further sizes.
struct PointerResource {
  USHORT id;
  PCSZ svg;
  const unsigned char *png32;
  ULONG png32_size;
  const PointerImage *images = nullptr;
  ULONG image_count = 0;
};

struct ResourceModule {
  ULONG version;  // kResourceModuleVersion
  const StringResource *strings;
  ULONG string_count;
  const DialogTemplate *dialogs;
  ULONG dialog_count;
  const AcceleratorTable *accelerators;
  ULONG accelerator_count;
  const PointerResource *pointers;
  ULONG pointer_count;
};

inline constexpr ULONG kResourceModuleVersion = 2;
inline constexpr PCSZ kResourceModuleSymbol = "kivro_resource_module";
