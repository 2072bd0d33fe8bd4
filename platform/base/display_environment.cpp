// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/display_environment.h"

#include <cstdlib>
#include <initializer_list>

// Looks at three variables in turn and stops at the first non-empty one; an empty value counts as
// unset.
bool DisplayNamedInEnvironment() {
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char *value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}
