// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pm-qt/display_platform.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QLibraryInfo>

#ifdef KIVRO_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "platform/base/diagnose.h"
#include "platform/base/thread.h"

namespace kivro_qt {
namespace {

// QApplication keeps references to argc and argv for its whole life.
int g_argc = 1;
char g_arg0[] = "kivro";
char g_arg1[] = "-platform";
char g_arg2[32] = "";
char *g_argv[] = {g_arg0, g_arg1, g_arg2, nullptr};

const char *EnvText(const char *name) {
  const char *value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// The connection of the check stays open until Qt has its own: an X server
// that loses its last client resets, and would refuse Qt meanwhile.
#ifdef KIVRO_HAVE_XCB
xcb_connection_t *g_probe = nullptr;
#endif

bool XServerAnswers() {
#ifdef KIVRO_HAVE_XCB
  if (g_probe == nullptr) g_probe = xcb_connect(nullptr, nullptr);
  return xcb_connection_has_error(g_probe) == 0;
#else
  return true;
#endif
}

void CloseProbe() {
#ifdef KIVRO_HAVE_XCB
  if (g_probe != nullptr) xcb_disconnect(g_probe);
  g_probe = nullptr;
#endif
}

bool HasWaylandPlugin() {
  const QDir dir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms");
  return !dir.entryList({"libqwayland*.so"}, QDir::Files).isEmpty();
}

// Qt ends the process when its platform cannot connect, so find out first
// whether a display answers and which platform serves it. False: none does.
bool ChoosePlatform(std::string *platform, std::string *why) {
  platform->clear();
  const char *forced = EnvText("QT_QPA_PLATFORM");
  if (forced != nullptr) {
    if (std::strncmp(forced, "xcb", 3) == 0 && !XServerAnswers()) {
      *why = "the X display does not answer";
      return false;
    }
    return true;
  }
  if (EnvText("DISPLAY") != nullptr && XServerAnswers()) return true;
  if (EnvText("WAYLAND_DISPLAY") != nullptr && HasWaylandPlugin()) {
    *platform = "wayland";
    return true;
  }
  *why = EnvText("DISPLAY") != nullptr ? "the X display does not answer" : "no Wayland support is installed";
  return false;
}

void ReadFontConfiguration(void *) { FcInit(); }

}  // namespace

std::unique_ptr<QApplication> StartApplication() {
  std::string platform, why;
  if (!ChoosePlatform(&platform, &why)) {
    CloseProbe();
    Diagnose("no display: %s", why.c_str());
    return nullptr;
  }
  if (!platform.empty()) {
    std::snprintf(g_arg2, sizeof g_arg2, "%s", platform.c_str());
    g_argc = 3;
  } else {
    g_argc = 1;
  }
  // Qt takes the arguments it knows out of argv: lay them out afresh.
  g_argv[0] = g_arg0;
  g_argv[1] = g_arg1;
  g_argv[2] = g_arg2;
  g_argv[3] = nullptr;
  // Qt's first use of a font, right after its start, reads the whole font
  // configuration (some 40 files). Read on a thread of its own, it runs while
  // Qt connects to the display, and Qt then finds it loaded. Where the thread
  // cannot start, Qt reads it itself.
  ThreadRequest fonts;
  fonts.name = "fonts";
  fonts.proc = ReadFontConfiguration;
  fonts.joinable = true;
  JoinableThread reader;
  StartThread(fonts, &reader);
  auto app = std::make_unique<QApplication>(g_argc, g_argv);
  JoinThread(&reader);
  CloseProbe();
  return app;
}

void ConnectSessionBusAhead(JoinableThread *thread) {
  ThreadRequest bus;
  bus.name = "session-bus";
  bus.proc = [](void *) { QDBusConnection::sessionBus(); };
  bus.joinable = true;
  // Where no thread starts, the first to need the bus connects.
  StartThread(bus, thread);
}

}  // namespace kivro_qt
