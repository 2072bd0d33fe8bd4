// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the environment names a display: the face the program runs with.
// Thread rules: any thread; reads the environment only.
#pragma once

/// True when DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set and not empty.
bool DisplayNamedInEnvironment();
