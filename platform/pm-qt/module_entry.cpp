// SPDX-License-Identifier: GPL-2.0-or-later
// The display module's entry point, named by kDisplayEntrySymbol: the one
// symbol kivro-pm-qt.so exports.
#include <string_view>

#include "platform/pm-qt/qt_display.h"

namespace {

// Forwards the core's calls to one display object that lives from a successful Start until Stop.
// The core fetches the function table through the exported entry, and the functions in it reach
// the object through this shared pointer. While the pointer is null, each forwarding function does
// nothing or returns a fallback.
kivro_qt::QtDisplay *g_display = nullptr;

bool Start(const PmCoreInterface *core) {
  if (g_display != nullptr) return false;
  g_display = new kivro_qt::QtDisplay;
  if (!g_display->Start(core)) {
    // Clearing the pointer after a failed start lets a later Start try again.
    delete g_display;
    g_display = nullptr;
    return false;
  }
  return true;
}

void Changed(HWND hwnd, DisplayChange change) {
  if (g_display != nullptr) g_display->Changed(hwnd, change);
}

void WaitForEvents() {
  if (g_display != nullptr) g_display->WaitForEvents();
}

ULONG MessageBox(HWND owner, PCSZ text, PCSZ title, ULONG id, ULONG style) {
  return g_display != nullptr ? g_display->ShowMessageBox(owner, text, title, id, style) : MBID_ERROR;
}

bool ShowNotification(HWND frame, PCSZ title, PCSZ text) {
  return g_display != nullptr && g_display->ShowNotification(frame, title, text);
}

// Without a display this is a plain poll, so the caller's descriptors and timeout still count.
int BusyWait(pollfd *fds, nfds_t count, int timeout_ms) {
  return g_display != nullptr ? g_display->BusyWait(fds, count, timeout_ms) : ::poll(fds, count, timeout_ms);
}

void Stop() {
  if (g_display == nullptr) return;
  g_display->Stop();
  delete g_display;
  g_display = nullptr;
}

// The initializers are positional and must follow PmDisplayModule's member order.
constexpr PmDisplayModule kModule = {kDisplayInterfaceVersion, Start,   Changed, WaitForEvents, MessageBox, Stop,
                                     ShowNotification,         BusyWait};

}  // namespace

extern "C" __attribute__((visibility("default"))) const PmDisplayModule *kivro_pm_display_module(ULONG core_version) {
  return core_version == kDisplayInterfaceVersion ? &kModule : nullptr;
}

static_assert(std::string_view(kDisplayEntrySymbol) == "kivro_pm_display_module");
