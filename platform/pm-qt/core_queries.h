// SPDX-License-Identifier: GPL-2.0-or-later
// The core's queries in the module's own C++ types: each reads the plain
// data display.h gives and builds window_query.h's structs from it, so that
// every string and vector here is allocated and freed by the module.
//
// Thread rules: UI thread only (the core's rule for the display module).
#pragma once

#include <string>
#include <vector>

#include "platform/pm/display.h"
#include "platform/pm/window_query.h"

namespace kivro_qt {

std::string CoreText(const PmCoreInterface *core, HWND hwnd, DisplayText kind, ULONG index = 0);
/// QueryDisplayText.
std::string CoreDisplayText(const PmCoreInterface *core, HWND hwnd);
std::vector<HWND> CoreChildren(const PmCoreInterface *core, HWND parent);
bool CoreList(const PmCoreInterface *core, HWND combo, ListInfo *info);
bool CoreSpin(const PmCoreInterface *core, HWND spin, SpinInfo *info);
bool CoreMle(const PmCoreInterface *core, HWND mle, MleInfo *info);
bool CoreMleChange(const PmCoreInterface *core, HWND mle, MleChange *change);
bool CoreNotebook(const PmCoreInterface *core, HWND notebook, NotebookInfo *info);
bool CoreFrame(const PmCoreInterface *core, HWND frame, FrameInfo *info);
bool CoreHelp(const PmCoreInterface *core, HWND help, HelpInfo *info);

}  // namespace kivro_qt
