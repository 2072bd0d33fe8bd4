// SPDX-License-Identifier: GPL-2.0-or-later
// Whole-file writes that a reader never sees half done.
#pragma once

#include <string>

/// Writes contents to path through a temporary file in the same folder that is
/// synced and renamed over path. Returns false and fills error on failure, in
/// which case path is left as it was.
bool WriteFileAtomically(const std::string &path, const std::string &contents, int mode, std::string &error);
