// SPDX-License-Identifier: GPL-2.0-or-later
// Writing a whole buffer to a file descriptor.
//
// Thread rules: any thread.
#pragma once

#include <cstddef>

/// Writes all length bytes of data to fd, going on after short writes and
/// interruptions. False with errno set when a write fails (a write that takes
/// nothing counts as a failure, EIO).
bool WriteAll(int fd, const void *data, std::size_t length);
