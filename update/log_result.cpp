// SPDX-License-Identifier: GPL-2.0-or-later
#include "update/log_result.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/base/clock.h"
#include "platform/base/escape_controls.h"
#include "platform/base/journal_stream.h"
#include "platform/pm/pm_win.h"
#include "protocol/protocol_in_use.h"
#include "state/client_state.h"
#include "update/log_provider_result.h"
#include "update/result_messages.h"

namespace {

constexpr std::size_t kFormatSize = 200;
// Holds the longest message with its arguments at their longest (a 159-byte
// name, a 253-byte service host, an error text), so nothing is cut.
constexpr std::size_t kLineSize = 1024;
// The line with its control characters escaped, its CR LF and a zero.
constexpr std::size_t kShownLineSize = kEscapeGrowth * kLineSize + 3;
constexpr std::size_t kStampSize = 32;
constexpr std::size_t kShownStampSize = kEscapeGrowth * kStampSize + 1;
constexpr std::size_t kErrorTextSize = 128;

/// Loads the message of a row: from the resource module in use, and from the
/// program file itself when the module lacks it or its conversions do not match
/// the row's arguments, so a format text never comes from outside unchecked.
bool LoadMessage(const ResultMessage &row, char *format) {
  if (WinLoadString(ClientState.hab, ClientState.hmodResources, row.id, kFormatSize, format) > 0 &&
      FormatMatchesMessage(format, row))
    return true;
  return ClientState.hmodResources != 0 && WinLoadString(ClientState.hab, 0, row.id, kFormatSize, format) > 0 &&
         FormatMatchesMessage(format, row);
}

/// True when the row's message names the error text: always its last argument.
bool HasErrorText(const ResultMessage &row) {
  return row.arg_count > 0 && row.args[row.arg_count - 1] == MessageArg::kErrorText;
}

/// Takes the error text out of a format checked against its row: its
/// conversion, the last one, goes, and with it the parentheses around it and
/// the space before them. A result that no failing call left an error number
/// for names none, rather than a stale one.
void DropErrorText(char *format) {
  char *conversion = nullptr;
  for (char *p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      ++p;
      continue;
    }
    conversion = p;
  }
  if (conversion == nullptr) return;
  char *end = std::strchr(conversion, 's');
  if (end == nullptr) return;
  ++end;
  char *from = conversion;
  if (from > format && from[-1] == '(' && *end == ')') {
    --from;
    ++end;
    if (from > format && from[-1] == ' ') --from;
  }
  std::memmove(from, end, std::strlen(end) + 1);
}

struct LineTexts {
  char current_address[kAddressSize + kAddress6Size + 2];  // "v4", "v6" or "v4, v6"
  char login[kTextSize];
  char device[kTextSize];
};

const char *ArgText(MessageArg arg, const LineTexts &texts, const char *name, const char *error_text) {
  switch (arg) {
    case MessageArg::kName: return name;
    case MessageArg::kCurrentAddress: return texts.current_address;
    case MessageArg::kLogin: return texts.login;
    case MessageArg::kDevice: return texts.device;
    case MessageArg::kServiceHost: return ServiceHost;
    case MessageArg::kErrorText: return error_text;
    case MessageArg::kResult:
    case MessageArg::kNextTry: break;
  }
  return "";
}

/// Formats the message into line[kLineSize]; the format has been checked
/// against the row, so the arguments match its conversions.
int FormatMessage(char *line, const char *format, const ResultMessage &row, UpdateResult result, const char *a1,
                  const char *a2, const char *a3) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  if (row.arg_count > 0 && row.args[0] == MessageArg::kResult)
    return std::snprintf(line, kLineSize, format, static_cast<int>(ResultNumber(result)), a2, a3);
  switch (row.arg_count) {
    case 0: return std::snprintf(line, kLineSize, format);
    case 1: return std::snprintf(line, kLineSize, format, a1);
    case 2: return std::snprintf(line, kLineSize, format, a1, a2);
    default: return std::snprintf(line, kLineSize, format, a1, a2, a3);
  }
#pragma GCC diagnostic pop
}

// The text of the latest line written, escaped, without its stamp.
char latest_line_[kShownLineSize];

}  // namespace

const char *LatestLogText() { return latest_line_; }

void WriteLogLine(HWND logbook, const char *text, int priority) {
  char stamp[kShownStampSize] = "";
  DATETIME now{};
  const COUNTRYINFO &country = ClientState.CountryInfo;
  if (country.country != 0 && DosGetDateTime(&now) == NO_ERROR) {
    // The separator may come from the profile: escaped as the line is.
    char raw_stamp[kStampSize];
    const std::size_t stamp_length = FormatTimeStamp(raw_stamp, sizeof raw_stamp, now.hours, now.minutes, now.seconds,
                                                     country.fsTimeFmt != 0, country.szTimeSeparator);
    EscapeControls(std::string_view(raw_stamp, stamp_length), stamp, sizeof stamp);
    WinSendMsg(logbook, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    WinSendMsg(logbook, MLM_INSERT, MPFROMP(stamp), 0);
  }

  const std::size_t fitted = FitText(text, kLineSize - 3, kLineSize - 2);
  // Names, the login, the interface and the address come from outside: their
  // control characters are shown as escapes, on standard error and in the
  // logbook alike, so that no text can steer a terminal or start a line.
  char line[kShownLineSize];
  const std::size_t length = EscapeControls(std::string_view(text, fitted), line, kShownLineSize - 2);
  CopyText(latest_line_, line);
  std::fprintf(stderr, "%s%s%.*s\n", JournalPrefix(priority), stamp, static_cast<int>(length), line);
  line[length] = '\r';
  line[length + 1] = '\n';
  line[length + 2] = '\0';
  WinSendMsg(logbook, MLM_INSERT, MPFROMP(line), 0);
}

std::size_t FormatTimeStamp(char *out, std::size_t size, int hours, int minutes, int seconds, bool twenty_four_hours,
                            const char *separator) {
  int shown = hours;
  const char *suffix = "";
  if (!twenty_four_hours) {
    suffix = hours < 12 ? " AM" : " PM";
    shown = hours % 12 == 0 ? 12 : hours % 12;
  }
  const int n = std::snprintf(out, size, "%02d%s%02d%s%02d%s ", shown, separator, minutes, separator, seconds, suffix);
  return n < 0 ? 0 : (static_cast<std::size_t>(n) < size ? static_cast<std::size_t>(n) : size - 1);
}

int LogResult(HWND logbook, UpdateResult result, const char *name) {
  // The error number current on this thread as the result comes in, before
  // the calls that write the line can change it.
  return LogResult(logbook, result, name, errno);
}

int LogResult(HWND logbook, UpdateResult result, const char *name, int error_number, bool retried) {
  if (IsProviderResult(result)) return LogProviderResult(logbook, result, retried);
  char error_text[kErrorTextSize];
  char scratch[kErrorTextSize];
  CopyText(error_text, strerror_r(error_number, scratch, sizeof scratch));

  const ResultMessage &row = FindResultMessage(result);
  char format[kFormatSize];
  if (!LoadMessage(row, format)) format[0] = '\0';
  if (error_number == 0 && HasErrorText(row)) DropErrorText(format);

  LineTexts texts;
  // At a provider with IPv6 on, the name points at the addresses the check
  // carries, as the lines of its answers say them.
  const std::int32_t ipv6_mode = Ipv6ModeInUse();
  {
    StateLockGuard hold;
    const char *v4 = ipv6_mode == kIpv6Only ? "" : ClientState.CurrentAddress;
    const char *v6 = ipv6_mode == kIpv6Off ? "" : ClientState.CurrentAddress6;
    JoinAddresses(v4, v6, texts.current_address, sizeof texts.current_address);
    CopyText(texts.login, ClientState.Login);
    CopyText(texts.device, ClientState.Device);
  }
  const char *a[3];
  for (int i = 0; i < 3; ++i) a[i] = ArgText(row.args[i], texts, name, error_text);

  char message[kLineSize];
  if (FormatMessage(message, format, row, result, a[0], a[1], a[2]) < 0) message[0] = '\0';
  const bool success = IsUpdateSuccess(result);
  WriteLogLine(logbook, message, success ? kPriorityInfo : retried ? kPriorityWarning : kPriorityError);
  return success ? 0 : 1;
}
