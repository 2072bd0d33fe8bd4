// SPDX-License-Identifier: GPL-2.0-or-later
// Finding clear copies that went back to the heap unwiped.
//
// While a FreedHeapWatch is alive, every block given back through operator
// delete is searched for its text before it is freed: a buffer that held the
// password and was not wiped first is counted. The test program that uses it
// links freed_heap.cpp, which replaces the global operator new and delete.
#pragma once

#include <string>

class FreedHeapWatch {
 public:
  /// Watches for text (not empty) until the watch goes.
  explicit FreedHeapWatch(const std::string &text);
  ~FreedHeapWatch();
  FreedHeapWatch(const FreedHeapWatch &) = delete;
  FreedHeapWatch &operator=(const FreedHeapWatch &) = delete;

  /// Blocks freed holding the text so far.
  int unwiped() const;
};
