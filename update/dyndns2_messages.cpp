// SPDX-License-Identifier: GPL-2.0-or-later
#include "update/dyndns2_messages.h"

#include <array>

#include "platform/base/journal_stream.h"
#include "resources/resource_ids.h"
#include "update/result_messages.h"

namespace {

using A = Dyndns2MessageArg;
using C = Dyndns2Code;

constexpr unsigned short Id(C code) { return static_cast<unsigned short>(kDyndns2StringBase + static_cast<int>(code)); }

constexpr Dyndns2Message Row(C code, int priority, unsigned char arg_count = 2) {
  return Dyndns2Message{code, Id(code), priority, arg_count, {A::kName, A::kAddress, A::kAnswerText}};
}

// In the order of the codes: row i is code i.
constexpr std::array kDyndns2Messages{
    Row(C::kGood, kPriorityInfo),
    Row(C::kNochg, kPriorityInfo),
    Row(C::kBadAuth, kPriorityError),
    Row(C::kNotDonator, kPriorityError),
    Row(C::kNotFqdn, kPriorityError),
    Row(C::kNoHost, kPriorityError),
    Row(C::kNumHost, kPriorityError),
    Row(C::kAbuse, kPriorityError),
    Row(C::kBadAgent, kPriorityError),
    Row(C::kHttpDenied, kPriorityError, 3),
    Row(C::kDnsErr, kPriorityWarning),
    Row(C::kServerTrouble, kPriorityWarning),
    Row(C::kHttpServerError, kPriorityWarning, 3),
    Row(C::kHttpThrottled, kPriorityWarning, 3),
    Row(C::kUnknown, kPriorityError, 3),
    Row(C::kNoAnswer, kPriorityError),
};

constexpr Dyndns2Message kNeedlessNochg{C::kNochg, kNeedlessNochgString, kPriorityWarning, 2, {A::kName, A::kAddress}};

// Row i is code i, every code has a row, and the ids stay below the one of
// the needless nochg.
constexpr bool RowsFollowCodes() {
  for (std::size_t i = 0; i < kDyndns2Messages.size(); ++i)
    if (static_cast<std::size_t>(kDyndns2Messages[i].code) != i) return false;
  return static_cast<std::size_t>(C::kNoAnswer) + 1 == kDyndns2Messages.size() &&
         kDyndns2Messages.back().id < kNeedlessNochgString;
}
static_assert(RowsFollowCodes());

}  // namespace

const Dyndns2Message &FindDyndns2Message(Dyndns2Code code) { return kDyndns2Messages[static_cast<std::size_t>(code)]; }

const Dyndns2Message &NeedlessNochgMessage() { return kNeedlessNochg; }

bool IsDyndns2MessageId(unsigned short id) {
  if (id == kNeedlessNochgString) return true;
  for (const Dyndns2Message &m : kDyndns2Messages)
    if (m.id == id) return true;
  return false;
}

bool Dyndns2FormatMatches(const char *format, const Dyndns2Message &row) {
  // Every argument is a text: the result table's check with text arguments
  // of the same count says the same.
  ResultMessage texts{0, row.id, row.arg_count, {MessageArg::kName, MessageArg::kName, MessageArg::kName}};
  return FormatMatchesMessage(format, texts);
}
