// Which Qt platform serves the display, and the QApplication started on it.
//
// Qt ends the process when its platform cannot connect, so the display is
// asked first: an X server must answer, a Wayland session needs Qt's Wayland
// plugin. Without a display nothing of Qt's is started.
//
// Thread rules: UI thread only. StartApplication reads the font
// configuration on a thread of its own while Qt starts, and ends that thread
// before it returns.
#pragma once

#include <memory>

class QApplication;

namespace kivro_qt {

/// Starts Qt's application on the platform that serves the display; null,
/// with a message on standard error, where no display answers.
/// REQUIRES: no QCoreApplication exists.
std::unique_ptr<QApplication> StartApplication();

}  // namespace kivro_qt
