// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/diagnose.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/base/journal_stream.h"

namespace {

// Both public functions hand their arguments to WriteLine, which measures the formatted text,
// builds the whole line in one string and passes it to stderr in a single fwrite.
constexpr char kPrefix[] = "kivro: ";

/// Writes the prefix, "kivro: ", the message and a newline as one write.
__attribute__((format(printf, 2, 0))) void WriteLine(const char *prefix, const char *format, va_list args) {
  va_list again;
  // The measuring pass uses up args, so the pass that writes the text needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  if (length < 0) {
    va_end(again);
    return;
  }
  std::string line(prefix);
  line += kPrefix;
  const std::size_t start = line.size();
  // The extra byte holds vsnprintf's terminator until the newline replaces it: "abc" takes 4
  // bytes.
  line.resize(start + static_cast<std::size_t>(length) + 1);
  std::vsnprintf(line.data() + start, static_cast<std::size_t>(length) + 1, format, again);
  va_end(again);
  line.back() = '\n';  // where vsnprintf put its terminating zero
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void Diagnose(const char *format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine("", format, args);
  va_end(args);
}

void DiagnoseAt(int priority, const char *format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine(JournalPrefix(priority), format, args);
  va_end(args);
}
