// SPDX-License-Identifier: GPL-2.0-or-later
// The English resources carried by the program file itself.
//
// The program registers them with WinSetProgramResources at start-up; a
// language module replaces the strings, dialog templates, frame pointer and
// accelerator table, but the two state pointers (kNotSetIcon and kActiveIcon)
// always come from here. The ids are those of resources/resource_ids.h.
// Thread rules: immutable data; any thread may read it.
#pragma once

#include "platform/pm/resource_types.h"

/// The program file's resource module: every string id the program loads, the
/// three page templates, the two state pointers, the frame's accelerator table.
const ResourceModule *ProgramResources();
