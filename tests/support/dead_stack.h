// SPDX-License-Identifier: GPL-2.0-or-later
// Finding clear copies that a call left behind in its stack frames.
//
// LeftOnStack clears the stack below it, runs fn, and then reads the stack
// below it again: the frames fn and its callees used are dead there but
// nothing has overwritten them yet, so a password copy that was not wiped
// is still in them. The address sanitizer keeps frames on a stack of its
// own, where this finds nothing (never too much): kSeesDeadFrames says so.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
#define KIVRO_DEAD_STACK_SEEN false
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIVRO_DEAD_STACK_SEEN false
#endif
#endif
#ifndef KIVRO_DEAD_STACK_SEEN
#define KIVRO_DEAD_STACK_SEEN true
#endif

namespace dead_stack {

/// False where the frames of a call are not found on the stack below it.
inline constexpr bool kSeesDeadFrames = KIVRO_DEAD_STACK_SEEN;

inline constexpr std::size_t kDepth = 128 * 1024;

/// Zeroes kDepth bytes of the stack below the caller.
__attribute__((noinline)) inline void Clear() {
  char area[kDepth];
  std::memset(area, 0, sizeof area);
  asm volatile("" : : "r"(area) : "memory");  // the zeroes must really be written
}

/// True when needle is in the kDepth bytes of the stack below the caller.
/// area is read without being written on purpose: it holds the dead frames.
__attribute__((noinline)) inline bool Holds(std::string_view needle) {
  volatile char area[kDepth];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)  // clang has no such warning, and warns of the name
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
  const std::string_view bytes(const_cast<const char *>(area), kDepth);
  return bytes.find(needle) != std::string_view::npos;
#pragma GCC diagnostic pop
}

}  // namespace dead_stack

/// True when fn left needle in the stack frames it used.
template <typename Fn>
__attribute__((noinline)) bool LeftOnStack(std::string_view needle, Fn fn) {
  dead_stack::Clear();
  fn();
  return dead_stack::Holds(needle);
}
