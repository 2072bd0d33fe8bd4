// SPDX-License-Identifier: GPL-2.0-or-later
// Help instances: a help library read from a file, the panel shown.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/base/diagnose.h"
#include "platform/base/module_loader.h"
#include "platform/pm/help_file.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/window_table.h"

namespace pm {

// Loads a help library and shows its panels. WinCreateHelpInstance reads and parses the file and
// attaches the result to a new window; HelpProc then answers HM_DISPLAY_HELP by recording the
// panel's number and notifying the display. A number the library lacks returns HMERR_NO_PANEL and
// leaves the panel shown before in place. A window counts as a help instance only while its help
// pointer is set, which each function taking such a handle checks first.
MRESULT HelpProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM) {
  Window *w = FindWindow(hwnd);
  if (w == nullptr || w->help == nullptr) return 0;
  if (msg != HM_DISPLAY_HELP) return 0;
  ULONG panel = ULONGFROMMP(mp1);
  if (FindHelpPanel(w->help->document, panel) == nullptr) return HMERR_NO_PANEL;
  w->help->shown_panel = panel;
  Notify(hwnd, DisplayChange::kHelpPanel);
  return 0;
}

}  // namespace pm

using namespace pm;

namespace {

bool ReadSmallFile(const char *path, std::string *out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  // tellg gives -1 when the size cannot be found, which would turn into a huge number in the cast
  // below.
  if (size < 0) return false;
  in.seekg(0);
  // A file of exactly 1048576 bytes is still read. A larger one is replaced by 1048577 blanks,
  // just enough to trip the size test in ParseHelpFile without reading the file.
  if (static_cast<size_t>(size) > kHelpFileLimit) {
    out->assign(kHelpFileLimit + 1, ' ');  // the parser reports the size
    return true;
  }
  out->resize(static_cast<size_t>(size));
  in.read(out->data(), size);
  // Keeps only the bytes that were really read, should the file have become shorter since it was
  // measured.
  out->resize(static_cast<size_t>(in.gcount()));
  return true;
}

}  // namespace

// Returns 0 on failure. Except for a null init, every path also sets ulReturnCode, so the caller
// can tell the reasons apart.
HWND WinCreateHelpInstance(HAB hab, HELPINIT *init) {
  Core &core = TheCore();
  if (init == nullptr) {
    SetError(PMERR_INVALID_PARAMETER, "No help initialisation record was given.");
    return 0;
  }
  if (!CheckAnchorBlock(hab)) {
    init->ulReturnCode = HMERR_OPEN_LIB_FILE;
    return 0;
  }
  if (core.display == nullptr) {
    init->ulReturnCode = HMERR_NO_DISPLAY;
    SetError(PMERR_CREATE_FAILED, "There is no display to show help on.");
    return 0;
  }
  const char *name = init->pszHelpLibraryName != nullptr ? init->pszHelpLibraryName : "";
  char path[4096];
  std::string text;
  if (!LocateProgramFile(name, path, sizeof path) || !ReadSmallFile(path, &text)) {
    init->ulReturnCode = HMERR_OPEN_LIB_FILE;
    SetError(PMERR_RESOURCE_NOT_FOUND, "The help library \"" + std::string(name) + "\" was not found.");
    return 0;
  }
  auto help = std::make_unique<HelpInstance>();
  // Problems in the file are reported but do not stop the creation; one readable panel is enough.
  for (const HelpProblem &p : ParseHelpFile(text, &help->document)) {
    if (p.line == 0) {
      Diagnose("help library %s: %s", path, p.message.c_str());
    } else {
      Diagnose("help library %s, line %u: %s", path, static_cast<unsigned>(p.line), p.message.c_str());
    }
  }
  // An oversized file ends here too, as the parser returns it without panels.
  if (help->document.panels.empty()) {
    init->ulReturnCode = HMERR_NO_PANELS;
    SetError(PMERR_INVALID_TEMPLATE, "The help library \"" + std::string(name) + "\" holds no readable panel.");
    return 0;
  }
  help->library = path;
  help->window_title = init->pszHelpWindowTitle != nullptr ? init->pszHelpWindowTitle : "";
  Window *w =
      NewWindow(WindowKind::kHelpInstance, HelpProc, HWND_DESKTOP, 0, 0, 0, help->window_title.c_str(), WindowRect{});
  // The window owns the help data from here on. It is attached before FinishCreate because
  // HelpProc ignores messages while the pointer is null.
  w->help = std::move(help);
  FinishCreate(w);
  init->ulReturnCode = 0;
  return w->hwnd;
}

// A frame of 0 is accepted and ends the association; any other value must be an existing window.
BOOL WinAssociateHelpInstance(HWND help, HWND frame) {
  Window *h = FindWindow(help);
  if (h == nullptr || h->help == nullptr || (frame != 0 && FindWindow(frame) == nullptr)) {
    SetError(PMERR_INVALID_HWND, "The help instance or frame is not valid.");
    return FALSE;
  }
  h->help->frame = frame;
  return TRUE;
}

// The test on help keeps this call from destroying windows of other kinds.
BOOL WinDestroyHelpInstance(HWND help) {
  Window *h = FindWindow(help);
  if (h == nullptr || h->help == nullptr) {
    SetError(PMERR_INVALID_HWND, "The help instance is not valid.");
    return FALSE;
  }
  return WinDestroyWindow(help);
}
