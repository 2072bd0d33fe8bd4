// SPDX-License-Identifier: GPL-2.0-or-later
// The one polling wait of the tests: for a condition that no event tells.
#pragma once

#include <chrono>
#include <functional>

/// Polls condition every few milliseconds until it holds (true) or guard
/// passes (false). The condition is asked at least once.
bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds guard);
