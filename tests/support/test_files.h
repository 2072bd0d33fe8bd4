// SPDX-License-Identifier: GPL-2.0-or-later
// Reading and writing whole files in tests.
#pragma once

#include <cstddef>
#include <string>

/// The file's bytes ("" when it cannot be read).
std::string ReadFile(const std::string &path);

/// Replaces the file's bytes with contents, then sets its permission bits.
void WriteFile(const std::string &path, const std::string &contents, int mode = 0600);

/// Permission bits of path (not following a symbolic link), -1 when missing.
int ModeOf(const std::string &path);

/// How often needle occurs in text, overlapping occurrences included.
std::size_t CountOf(const std::string &text, const std::string &needle);
