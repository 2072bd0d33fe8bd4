// SPDX-License-Identifier: GPL-2.0-or-later
// Loading the display module, only when there is a display.
#include <cstdio>

#include "platform/base/diagnose.h"
#include "platform/base/display_environment.h"
#include "platform/base/module_loader.h"
#include "platform/pm/display.h"
#include "platform/pm/display_core.h"
#include "platform/pm/message_queue.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/window_table.h"

namespace pm {
namespace {

// Decides at start whether the program has a display and keeps the running module in core.display,
// where null means there is none. A module given to PmUseDisplayModule beforehand takes the place
// of the environment check and of LoadModule. StartDisplay stores the module only after its Start
// has accepted the core's table, and StopDisplay clears it before calling Stop.
struct Override {
  bool set = false;
  const PmDisplayModule *module = nullptr;
};

Override &TheOverride() {
  static Override o;
  return o;
}

// Every failure after the load frees the library again. On success it stays loaded, since the
// returned table belongs to it.
const PmDisplayModule *LoadModule() {
  HMODULE hmod = 0;
  APIRET rc = DosLoadModule(nullptr, 0, kDisplayModuleName, &hmod);
  if (rc != NO_ERROR) {
    Diagnose(
        "the display module %s could not be loaded (error %u); "
        "running without a display",
        kDisplayModuleName, static_cast<unsigned>(rc));
    return nullptr;
  }
  void *entry = nullptr;
  if (DosQueryProcAddr(hmod, 0, kDisplayEntrySymbol, &entry) != NO_ERROR || entry == nullptr) {
    Diagnose(
        "the display module %s has no entry %s; running without a "
        "display",
        kDisplayModuleName, kDisplayEntrySymbol);
    DosFreeModule(hmod);
    return nullptr;
  }
  const PmDisplayModule *module = reinterpret_cast<PmDisplayEntry>(entry)(kDisplayInterfaceVersion);
  if (module == nullptr || module->version != kDisplayInterfaceVersion) {
    Diagnose(
        "the display module %s does not fit this program; running "
        "without a display",
        kDisplayModuleName);
    DosFreeModule(hmod);
    return nullptr;
  }
  return module;
}

}  // namespace

void StartDisplay() {
  Core &core = TheCore();
  core.display = nullptr;
  const PmDisplayModule *module = nullptr;
  // The flag is separate from the pointer so that an override of null counts too: it forces a run
  // without a display even where the environment names one.
  if (TheOverride().set) {
    module = TheOverride().module;
  } else if (DisplayNamedInEnvironment()) {
    module = LoadModule();
  }
  if (module == nullptr) return;
  PmCoreInterface &table = DisplayCoreTable();
  // Must be set before Start is handed the table, which holds -1 until then.
  table.wake_fd = TheQueue().wake_fd();
  if (module->Start == nullptr || !module->Start(&table)) {
    Diagnose("the display could not be opened; running without a display");
    return;
  }
  core.display = module;
}

void StopDisplay() {
  Core &core = TheCore();
  const PmDisplayModule *module = core.display;
  // Cleared first, so code that runs during Stop already finds no active display.
  core.display = nullptr;
  if (module != nullptr && module->Stop != nullptr) module->Stop();
}

}  // namespace pm

void PmUseDisplayModule(const PmDisplayModule *module) {
  pm::TheOverride().set = true;
  pm::TheOverride().module = module;
}

BOOL WinQueryDisplayActive() { return pm::TheCore().display != nullptr ? TRUE : FALSE; }
