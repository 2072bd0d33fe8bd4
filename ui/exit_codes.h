// SPDX-License-Identifier: GPL-2.0-or-later
// The program's exit codes.
#pragma once

/// A normal end, as when the window is closed.
inline constexpr int kExitNormal = 0;
/// The start was refused: the worker thread cannot be created, another
/// instance holds the profile, or no instance lock could be trusted.
inline constexpr int kExitRefused = 1;
/// Bad arguments or bad settings from the environment; nothing was done.
inline constexpr int kExitBadSettings = 2;
