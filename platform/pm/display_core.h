// SPDX-License-Identifier: GPL-2.0-or-later
// The core's table for the display module: window_query.h and input.h in
// the plain-data form display.h gives across the module boundary.
//
// Thread rules: UI thread only.
#pragma once

#include "platform/pm/display.h"

namespace pm {

/// The table with every call filled in; its wake_fd is -1 until the loader
/// sets it.
PmCoreInterface &DisplayCoreTable();

}  // namespace pm
