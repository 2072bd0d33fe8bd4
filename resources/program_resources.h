// The English resources carried by the program file itself.
//
// The program registers them with WinSetProgramResources at start-up; a
// language module replaces the strings, dialog templates, frame pointer and
// accelerator table, but the two state pointers (256 and 300) always come from
// here.
// Thread rules: immutable data; any thread may read it.
#pragma once

#include "platform/pm/resource_types.h"

/// The program file's resource module: every string id the program loads, the
/// page templates 260, 270 and 290, pointers 256 and 300, accelerator table 256.
const ResourceModule *ProgramResources();
