// SPDX-License-Identifier: GPL-2.0-or-later
// Qt's key presses as the window system's keys: a virtual key or a character,
// with the shift, control and alt flags of the accelerator table.
//
// Thread rules: pure functions; UI thread (they read a Qt event).
#pragma once

#include "platform/pm/pm_types.h"

class QKeyEvent;

namespace kivro_qt {

/// The window system's flags (AF_) and key for a key press; false for a key
/// it has no name for, which stays Qt's.
bool TranslateKey(const QKeyEvent *event, USHORT *fs, USHORT *key);

}  // namespace kivro_qt
