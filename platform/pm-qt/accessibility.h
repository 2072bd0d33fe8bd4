// SPDX-License-Identifier: GPL-2.0-or-later
// What the mirrored windows tell assistive technology (AT-SPI through Qt)
// beyond what Qt's own interfaces say: a frame is a frame, a group box a
// panel named by its title that holds the controls inside it, and a
// read-only entry field is text that cannot be edited.
//
// Thread rules: UI thread only.
// REQUIRES: a QApplication exists.
#pragma once

namespace kivro_qt {

/// Installs the interfaces for the display's widgets.
void InstallAccessibleInterfaces();
/// Removes them again, before the module may be unloaded.
void RemoveAccessibleInterfaces();

}  // namespace kivro_qt
