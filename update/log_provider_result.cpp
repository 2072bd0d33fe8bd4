// SPDX-License-Identifier: GPL-2.0-or-later
#include "update/log_provider_result.h"

#include <cstdio>
#include <cstring>

#include "platform/base/journal_stream.h"
#include "platform/https/https_client.h"
#include "platform/pm/pm_win.h"
#include "protocol/protocol_in_use.h"
#include "protocol/provider_result.h"
#include "resources/resource_ids.h"
#include "state/client_state.h"
#include "update/dyndns2_messages.h"
#include "update/log_result.h"
#include "update/result_messages.h"

namespace {

constexpr std::size_t kFormatSize = 200;
constexpr std::size_t kLineSize = 1024;

/// A row of two texts, for the conversion check of the result table.
constexpr ResultMessage TwoTexts(unsigned short id) {
  return ResultMessage{0, id, 2, {MessageArg::kName, MessageArg::kName}};
}

/// Loads string id from the module in use, else from the program file, and
/// only when its conversions are count %s: a format never comes from
/// outside unchecked.
bool LoadChecked(unsigned short id, bool (*matches)(const char *, unsigned short), char *format) {
  if (WinLoadString(ClientState.hab, ClientState.hmodResources, id, kFormatSize, format) > 0 && matches(format, id))
    return true;
  return ClientState.hmodResources != 0 && WinLoadString(ClientState.hab, 0, id, kFormatSize, format) > 0 &&
         matches(format, id);
}

bool FailureFormatMatches(const char *format, unsigned short id) { return FormatMatchesMessage(format, TwoTexts(id)); }

bool OneTextMatches(const char *format, unsigned short id) {
  return FormatMatchesMessage(format, ResultMessage{0, id, 1, {MessageArg::kName}});
}

bool NoTextMatches(const char *format, unsigned short id) {
  return FormatMatchesMessage(format, ResultMessage{0, id, 0, {}});
}

const Dyndns2Message *row_in_check_ = nullptr;  // the row LoadChecked checks against; UI thread
bool Dyndns2RowMatches(const char *format, unsigned short /*id*/) {
  return Dyndns2FormatMatches(format, *row_in_check_);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
/// The format checked against its row, filled with the texts its conversions take.
void FormatLine(char *line, const char *format, const char *a1, const char *a2, const char *a3) {
  if (std::snprintf(line, kLineSize, format, a1, a2, a3) < 0) line[0] = '\0';
}
#pragma GCC diagnostic pop

/// The name of an IPv6 refusal in the reader's language; the strings are
/// loaded once each. UI thread only.
const char *RefusalName(net::Ipv6Refusal refusal) {
  constexpr int kCount = kLastIpv6RefusalString - kIpv6RefusalStringBase + 1;
  static char names[kCount][kFormatSize];
  static bool loaded[kCount];
  const int i = static_cast<int>(refusal);
  if (i < 0 || i >= kCount) return "";
  if (!loaded[i]) {
    loaded[i] = true;
    const auto id = static_cast<unsigned short>(kIpv6RefusalStringBase + i);
    if (!LoadChecked(id, NoTextMatches, names[i])) CopyText(names[i], net::Ipv6RefusalName(refusal));
  }
  return names[i];
}

/// Why the kernel's answer gave no IPv6 address for the record, into
/// reason[size]: the interface's error, the suffix's fault, no address at
/// all, or each candidate with why it was refused.
void DescribeNoIpv6(const net::Ipv6LocalAnswer &local, char *reason, std::size_t size) {
  reason[0] = '\0';
  if (local.error != 0) {
    char scratch[128];
    CopyText(reason, size, strerror_r(local.error, scratch, sizeof scratch));
    return;
  }
  unsigned short id = 0;
  if (local.suffix_fault != net::Ipv6SuffixFault::kNone) {
    id = static_cast<unsigned short>(kIpv6SuffixFaultStringBase + static_cast<int>(local.suffix_fault));
  } else if (local.count == 0) {
    id = kNoIpv6AtAllString;
  }
  if (id == 0) {
    net::DescribeIpv6Refusals(local, RefusalName, reason, size);
    return;
  }
  char format[kFormatSize];
  if (LoadChecked(id, NoTextMatches, format)) CopyText(reason, size, format);
}

/// The line of an IPv6 fault into line[kLineSize], as its own result's line.
void FormatIpv6Fault(const Ipv6Fault &fault, char *line) {
  char format[kFormatSize];
  const bool local = fault.result == ResultNoIpv6Address;
  const unsigned short id = local ? kNoIpv6AddressString : ProviderFailureStringId(fault.result);
  if (!LoadChecked(id, FailureFormatMatches, format)) format[0] = '\0';
  char reason[512];
  if (local) {
    DescribeNoIpv6(fault.local, reason, sizeof reason);
  } else {
    CopyText(reason, fault.detail);
    if (reason[0] == '\0' && IsHttpsFailure(fault.result))
      CopyText(reason, HttpsOutcomeName(OutcomeOfResult(fault.result)));
  }
  FormatLine(line, format, fault.where, reason, "");
}

/// The provider's trouble where nothing tries it again.
constexpr Dyndns2Message kTroubleStops{
    Dyndns2Code::kDnsErr,
    kProviderTroubleStopsString,
    kPriorityError,
    3,
    {Dyndns2MessageArg::kName, Dyndns2MessageArg::kAddress, Dyndns2MessageArg::kAnswerText}};

/// The row of an outcome's line: a needless nochg is a warning, the
/// provider's trouble that is not tried again says that it stops.
const Dyndns2Message &RowOf(const Dyndns2Outcome &outcome, bool needless, bool retried) {
  if (outcome.code == Dyndns2Code::kNochg && needless) return NeedlessNochgMessage();
  if (KindOf(outcome.code) == Dyndns2Kind::kProviderTrouble && !retried) return kTroubleStops;
  return FindDyndns2Message(outcome.code);
}

/// One line per name of answer, whose request set them to address; the flag
/// of LogProviderResult.
int LogAnswerLines(HWND logbook, const ProviderReport &report, const Dyndns2Answer &answer, const char *address,
                   bool retried) {
  int flag = 0;
  for (int i = 0; i < answer.count; ++i) {
    const Dyndns2Outcome &outcome = answer.outcomes[i];
    const Dyndns2Message &row = RowOf(outcome, report.needless, retried);
    if (KindOf(outcome.code) != Dyndns2Kind::kSuccess) flag = 1;
    char name[kMaxHostNameLength + 1];
    NameAt(report.names, i, name, sizeof name);
    const char *texts[3] = {"", "", ""};
    for (int a = 0; a < row.arg_count; ++a) {
      switch (row.args[a]) {
        case Dyndns2MessageArg::kName: texts[a] = name; break;
        case Dyndns2MessageArg::kAddress: texts[a] = address; break;
        case Dyndns2MessageArg::kAnswerText: texts[a] = outcome.text; break;
      }
    }
    char format[kFormatSize];
    row_in_check_ = &row;
    if (!LoadChecked(row.id, Dyndns2RowMatches, format)) format[0] = '\0';
    char line[kLineSize];
    FormatLine(line, format, texts[0], texts[1], texts[2]);
    WriteLogLine(logbook, line, row.priority);
  }
  return flag;
}

/// The lines of the report's answers, the IPv6 request's after the other's;
/// the flag of LogProviderResult.
int LogAnswer(HWND logbook, const ProviderReport &report, bool retried) {
  int flag = LogAnswerLines(logbook, report, report.answer, report.address, retried);
  if (report.answer6.count > 0) flag |= LogAnswerLines(logbook, report, report.answer6, report.address6, retried);
  // With IPv6=Y a request that carried the IPv4 address alone says why.
  if (report.ipv6.result != ResultOk) {
    char fault[kLineSize];
    FormatIpv6Fault(report.ipv6, fault);
    char format[kFormatSize];
    if (!LoadChecked(kIpv4OnlyUpdatedString, OneTextMatches, format)) format[0] = '\0';
    char line[kLineSize];
    FormatLine(line, format, fault, "", "");
    WriteLogLine(logbook, line, kPriorityWarning);
  }
  return flag;
}

}  // namespace

unsigned short ProviderFailureStringId(UpdateResult result) {
  if (result == ResultProviderUnusable) return kProviderUnusableString;
  if (result == ResultCheckIpNoAddress) return kCheckIpNoAddressString;
  const int outcome = OutcomeOfResult(result);
  if (outcome == kHttpsNoModule) return kNoHttpsModuleString;
  return static_cast<unsigned short>(kProviderFailureStringBase + outcome);
}

bool IsProviderFailureMessageId(unsigned short id) {
  return (id >= kProviderFailureStringBase + KIVRO_HTTPS_BAD_REQUEST && id <= kCheckIpNoAddressString) ||
         id == kNoIpv6AddressString;
}

bool IsIpv6MessageId(unsigned short id) {
  return id == kIpv4OnlyUpdatedString ||
         (id >= kNoIpv6AtAllString &&
          id <= kIpv6SuffixFaultStringBase + static_cast<int>(net::Ipv6SuffixFault::kNoRoom)) ||
         (id > kIpv6RefusalStringBase && id <= kLastIpv6RefusalString);
}

const Dyndns2Message &ProviderTroubleStopsMessage() { return kTroubleStops; }

int LogProviderResult(HWND logbook, UpdateResult result, bool retried) {
  static ProviderReport report;  // UI thread
  CopyProviderReport(&report);
  if (IsProviderAnswer(result) && report.answer.count > 0) return LogAnswer(logbook, report, retried);
  if (result == ResultNoIpv6Address) {
    char line[kLineSize];
    FormatIpv6Fault(report.ipv6, line);
    WriteLogLine(logbook, line, retried ? kPriorityWarning : kPriorityError);
    return 1;
  }
  const unsigned short id = IsProviderAnswer(result) ? kProviderUnusableString : ProviderFailureStringId(result);
  char format[kFormatSize];
  if (!LoadChecked(id, FailureFormatMatches, format)) format[0] = '\0';
  const char *reason = report.detail;
  if (reason[0] == '\0' && IsHttpsFailure(result)) reason = HttpsOutcomeName(OutcomeOfResult(result));
  char line[kLineSize];
  FormatLine(line, format, report.server, reason, "");
  WriteLogLine(logbook, line, retried ? kPriorityWarning : kPriorityError);
  return 1;
}
