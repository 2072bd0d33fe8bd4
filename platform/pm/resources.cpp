// SPDX-License-Identifier: GPL-2.0-or-later
// Resources of the program file and of modules: strings, dialog templates,
// pointers and accelerator tables.
#include <algorithm>
#include <cstring>

#include "platform/base/module_loader.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/window_table.h"

using namespace pm;

// Looks up strings, pointers and accelerator tables by id in constant tables, either the program's
// own or those a module exports. The loaders go through WinQueryResourceModule to turn a module
// handle into a table set, then scan it in order, so the first entry with a matching id wins.
// Pointers and accelerator tables are not copied: the core keeps their addresses and callers get
// handles, so the data must stay in place while those handles are in use.
void WinSetProgramResources(const ResourceModule *resources) { TheCore().program_resources = resources; }

const ResourceModule *WinQueryResourceModule(HMODULE hmod) {
  const ResourceModule *module = nullptr;
  if (hmod == 0) {
    module = TheCore().program_resources;
  } else {
    void *address = nullptr;
    if (DosQueryProcAddr(hmod, 0, kResourceModuleSymbol, &address) != NO_ERROR) return nullptr;
    module = static_cast<const ResourceModule *>(address);
  }
  // Another version may have another layout, so no further field is read; the loaders then report
  // the resource as not found.
  if (module == nullptr || module->version != kResourceModuleVersion) return nullptr;
  return module;
}

namespace {

void ResourceMissing(const char *what, HMODULE hmod, ULONG id) {
  SetError(PMERR_RESOURCE_NOT_FOUND,
           std::string(what) + " " + std::to_string(id) + " was not found in " +
               (hmod == 0 ? std::string("the program's resources") : "resource module " + std::to_string(hmod)) + ".");
}

// A handle is the item's position plus one, which keeps 0 free for failure. Loading the same item
// again gives the same handle: the third distinct item is pushed and returns size 3, and later it
// is found at offset 2 and returns 3 again.
template <typename Handle, typename T>
Handle HandleFor(std::vector<const T *> &table, const T *item) {
  auto it = std::find(table.begin(), table.end(), item);
  if (it == table.end()) {
    table.push_back(item);
    return static_cast<Handle>(table.size());
  }
  return static_cast<Handle>(it - table.begin() + 1);
}

}  // namespace

LONG WinLoadString(HAB, HMODULE hmod, ULONG id, LONG size, PSZ buffer) {
  // Emptied first, so a failed lookup leaves a terminated string.
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  const ResourceModule *module = WinQueryResourceModule(hmod);
  if (module != nullptr && module->strings != nullptr) {
    for (ULONG i = 0; i < module->string_count; ++i) {
      const StringResource &s = module->strings[i];
      if (s.id == id && s.text != nullptr) return CopyToBuffer(s.text, size, buffer);
    }
  }
  ResourceMissing("String", hmod, id);
  return 0;
}

HPOINTER WinLoadPointer(HWND, HMODULE hmod, ULONG id) {
  const ResourceModule *module = WinQueryResourceModule(hmod);
  if (module != nullptr && module->pointers != nullptr) {
    for (ULONG i = 0; i < module->pointer_count; ++i) {
      if (module->pointers[i].id == id) {
        return HandleFor<HPOINTER>(TheCore().pointers, &module->pointers[i]);
      }
    }
  }
  ResourceMissing("Pointer", hmod, id);
  return 0;
}

HACCEL WinLoadAccelTable(HAB, HMODULE hmod, ULONG id) {
  const ResourceModule *module = WinQueryResourceModule(hmod);
  if (module != nullptr && module->accelerators != nullptr) {
    for (ULONG i = 0; i < module->accelerator_count; ++i) {
      if (module->accelerators[i].id == id) {
        return HandleFor<HACCEL>(TheCore().accels, &module->accelerators[i]);
      }
    }
  }
  ResourceMissing("Accelerator table", hmod, id);
  return 0;
}
