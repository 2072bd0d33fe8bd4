// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/freed_heap.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string_view>

namespace {

// Points at the caller's string, which must stay alive and unchanged while watched. Both variables
// are atomic because any thread may free a block.
std::atomic<const std::string *> watched_{nullptr};
std::atomic<int> unwiped_{0};

// Runs inside operator delete, so it must not allocate or free through new and delete itself. The
// usable size may exceed what was asked for; those extra bytes are searched too.
void CheckFreed(void *block) {
  const std::string *text = watched_.load();
  if (block == nullptr || text == nullptr) return;
  const std::string_view bytes(static_cast<const char *>(block), malloc_usable_size(block));
  if (bytes.find(*text) != std::string_view::npos) ++unwiped_;
}

}  // namespace

FreedHeapWatch::FreedHeapWatch(const std::string &text) {
  // Zeroed before the text is published, so no block counted for this watch is lost.
  unwiped_ = 0;
  watched_ = &text;
}

FreedHeapWatch::~FreedHeapWatch() { watched_ = nullptr; }

int FreedHeapWatch::unwiped() const { return unwiped_.load(); }

void *operator new(std::size_t size) {
  // malloc(0) may return null, which would be mistaken for exhausted memory.
  if (void *block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}

void operator delete(void *block) noexcept {
  CheckFreed(block);
  std::free(block);
}

void operator delete(void *block, std::size_t) noexcept {
  CheckFreed(block);
  std::free(block);
}
