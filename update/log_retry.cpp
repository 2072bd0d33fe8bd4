// SPDX-License-Identifier: GPL-2.0-or-later
#include "update/log_retry.h"

#include <cstdio>

#include "platform/base/clock.h"
#include "platform/base/journal_stream.h"
#include "platform/pm/pm_win.h"
#include "resources/resource_ids.h"
#include "state/client_state.h"
#include "update/log_result.h"
#include "update/result_messages.h"

namespace {

// Builds the logbook line that announces the next try. LogRetry reads the clock, FormatNextTry
// adds the pause and formats the time, and LoadNextTryFormat supplies a checked text to put it in;
// WriteLogLine does the writing. When no usable text is found, nothing is written.
constexpr std::size_t kFormatSize = 200;
constexpr std::size_t kTimeSize = 32;
constexpr std::size_t kLineSize = kFormatSize + kTimeSize;

// The result 0 is only a filler: FormatMatchesMessage looks at arg_count and args alone.
constexpr ResultMessage kNextTryRow{0, kNextTryString, 1, {MessageArg::kNextTry}};

/// The text from the module in use, else from the program file: a text
/// whose conversions are not exactly one %s is not used.
bool LoadNextTryFormat(char *format) {
  if (WinLoadString(ClientState.hab, ClientState.hmodResources, kNextTryString, kFormatSize, format) > 0 &&
      FormatMatchesMessage(format, kNextTryRow))
    return true;
  // With hmodResources 0 the first load already asked the program file, so there is no second try.
  return ClientState.hmodResources != 0 && WinLoadString(ClientState.hab, 0, kNextTryString, kFormatSize, format) > 0 &&
         FormatMatchesMessage(format, kNextTryRow);
}

}  // namespace

unsigned FormatNextTry(char *out, unsigned size, int hours, int minutes, int seconds, int later_minutes,
                       bool twenty_four_hours, const char *separator) {
  const int day_minutes = 24 * 60;
  // Wraps at midnight: 23:50 plus 15 minutes is 1445, which becomes 5, so 00:05. The second
  // remainder keeps a negative sum in range.
  const int at = ((hours * 60 + minutes + later_minutes) % day_minutes + day_minutes) % day_minutes;
  std::size_t n = FormatTimeStamp(out, size, at / 60, at % 60, seconds, twenty_four_hours, separator);
  if (n > 0 && out[n - 1] == ' ') out[--n] = '\0';
  return static_cast<unsigned>(n);
}

void LogRetry(HWND logbook, int minutes) {
  char when[kTimeSize] = "";
  DATETIME now{};
  const COUNTRYINFO &country = ClientState.CountryInfo;
  // If the clock cannot be read, when stays empty and the line is still written, without a time.
  if (DosGetDateTime(&now) == NO_ERROR)
    FormatNextTry(when, sizeof when, now.hours, now.minutes, now.seconds, minutes, country.fsTimeFmt != 0,
                  country.szTimeSeparator);

  char format[kFormatSize];
  if (!LoadNextTryFormat(format)) return;
  char line[kLineSize];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The format has been checked: one %s, and %% beside it.
  if (std::snprintf(line, sizeof line, format, when) < 0) return;
#pragma GCC diagnostic pop
  WriteLogLine(logbook, line, kPriorityWarning);
}
