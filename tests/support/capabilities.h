// SPDX-License-Identifier: GPL-2.0-or-later
// Tests that must see what an ordinary user sees (a folder it may not write,
// a process it may not inspect) run as root in CI and as mapped root inside
// the test namespaces; there, the capabilities that override file modes and
// process protections are taken out of the calling thread's effective set
// for a scope and given back after it.
#pragma once

#include <initializer_list>

class WithoutCapabilities {
 public:
  /// Drops the named capabilities (CAP_DAC_OVERRIDE, ...) from the calling
  /// thread's effective set; the ones it does not hold are ignored.
  explicit WithoutCapabilities(std::initializer_list<int> capabilities);
  /// Gives back what was dropped.
  ~WithoutCapabilities();
  WithoutCapabilities(const WithoutCapabilities &) = delete;
  WithoutCapabilities &operator=(const WithoutCapabilities &) = delete;

  /// False when the effective set could not be read or changed.
  bool ok() const { return ok_; }

 private:
  unsigned effective_[2] = {0, 0};
  bool ok_ = false;
};
