// SPDX-License-Identifier: GPL-2.0-or-later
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

#include "platform/base/thread.h"

class QApplication;

namespace kivro_qt {

/// Starts Qt's application on the platform that serves the display; null,
/// with a message on standard error, where no display answers.
/// REQUIRES: no QCoreApplication exists.
std::unique_ptr<QApplication> StartApplication();

/// Connects to the session bus on a thread of its own, which ends once Qt's
/// connection is made or has failed. The connection (the accessibility
/// bridge's and the tray's) takes some milliseconds, more where no bus
/// address is set and libdbus tries to start a bus; begun as soon as the
/// application stands, it runs while the fonts load and the window is
/// built, and the first to need the bus finds it made or waits for the rest.
/// *thread stays empty where none can start. REQUIRES: the QApplication
/// exists; the thread is joined (JoinThread) before it goes.
void ConnectSessionBusAhead(JoinableThread *thread);

}  // namespace kivro_qt
