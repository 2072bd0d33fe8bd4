// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/update-service/atomic_file.h"

#include <glib.h>

// Leaves the replacement to GLib, whose consistent mode renames a finished file into place, and
// copies the GError message into error before freeing it.
bool WriteFileAtomically(const std::string &path, const std::string &contents, int mode, std::string &error) {
  GError *gerror = nullptr;
  const gboolean ok = g_file_set_contents_full(path.c_str(), contents.data(), static_cast<gssize>(contents.size()),
                                               G_FILE_SET_CONTENTS_CONSISTENT, mode, &gerror);
  if (!ok) {
    error = gerror != nullptr ? gerror->message : "unknown error";
    g_clear_error(&gerror);
    return false;
  }
  return true;
}
