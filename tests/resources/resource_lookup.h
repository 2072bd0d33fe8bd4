// SPDX-License-Identifier: GPL-2.0-or-later
// Small lookups over resource modules for the resource tests, and the German
// module opened once from the top of the build tree.
#pragma once

#include <dlfcn.h>

#include <string>
#include <vector>

#include "platform/pm/resource_types.h"

namespace resource_test {

inline const char *FindString(const ResourceModule &m, USHORT id) {
  for (ULONG i = 0; i < m.string_count; ++i)
    if (m.strings[i].id == id) return m.strings[i].text;
  return nullptr;
}

inline const DialogTemplate *FindDialog(const ResourceModule &m, USHORT id) {
  for (ULONG i = 0; i < m.dialog_count; ++i)
    if (m.dialogs[i].id == id) return &m.dialogs[i];
  return nullptr;
}

inline const DialogItem *FindItem(const DialogTemplate &d, USHORT id) {
  for (USHORT i = 0; i < d.item_count; ++i)
    if (d.items[i].id == id) return &d.items[i];
  return nullptr;
}

inline const PointerResource *FindPointer(const ResourceModule &m, USHORT id) {
  for (ULONG i = 0; i < m.pointer_count; ++i)
    if (m.pointers[i].id == id) return &m.pointers[i];
  return nullptr;
}

/// The printf conversions of a format text in order, one letter each ("ssd");
/// "%%" gives nothing. Anything but %s, %d and %% shows as '?', so that a
/// width, a flag or another conversion never passes for a plain one.
inline std::string Conversions(const char *format) {
  std::string out;
  for (const char *p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    out += (*p == 's' || *p == 'd') ? *p : '?';
    if (*p == '\0') break;
  }
  return out;
}

/// Characters of a UTF-8 text as shown: the mnemonic marker "~" takes no room.
inline int ShownLength(const char *text) {
  int n = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p)
    if ((*p & 0xC0) != 0x80 && *p != '~') ++n;
  return n;
}

/// The German language module, loaded with dlopen from the build root as the
/// program loads it; nullptr with the loader's message in *error on failure.
inline const ResourceModule *GermanModule(std::string *error = nullptr) {
  static void *handle = dlopen(KIVRO_BUILD_ROOT "/kivro049.DLL", RTLD_NOW | RTLD_LOCAL);
  static std::string load_error = handle != nullptr ? "" : dlerror();
  if (handle == nullptr) {
    if (error != nullptr) *error = load_error;
    return nullptr;
  }
  return static_cast<const ResourceModule *>(dlsym(handle, kResourceModuleSymbol));
}

}  // namespace resource_test
