/*
 * Formats each message in two passes, one to measure and one to write, then hands over the
 * finished line in a single fwrite.
 */
#include "platform/base/diagnose.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

constexpr char kPrefix[] = "kivro: ";

}  // namespace

void Diagnose(const char *format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  std::string line(kPrefix);
  const std::size_t start = line.size();
  line.resize(start + static_cast<std::size_t>(length) + 1);
  std::vsnprintf(line.data() + start, static_cast<std::size_t>(length) + 1, format, again);
  va_end(again);
  line.back() = '\n';  // where vsnprintf put its terminating zero
  std::fwrite(line.data(), 1, line.size(), stderr);
}
