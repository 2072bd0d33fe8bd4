// SPDX-License-Identifier: GPL-2.0-or-later
#include "update/result_messages.h"

#include <array>
#include <cstring>

#include "resources/resource_ids.h"

namespace {

using A = MessageArg;

// Ties each result to its string and the arguments that string takes, and checks a loaded text
// against them so that it can serve as a printf format. FindResultMessage picks the row, and
// FormatMatchesMessage walks the text and compares its conversions with the row's args in turn.
// The tables are constant, and the ids are checked while compiling.
constexpr ResultMessage kUnknownResult{0, kUnknownResultString, 3, {A::kResult, A::kName, A::kServiceHost}};

// A new row needs the id that follows from its result's number, or the static_assert below stops
// the build. The args stand in the order of the string's conversions, so a translated text cannot
// swap them.
constexpr std::array kResultMessages{
    ResultMessage{StatusAlreadySet, 400, 2, {A::kName, A::kCurrentAddress}},
    ResultMessage{StatusSet, 401, 2, {A::kName, A::kCurrentAddress}},
    ResultMessage{StatusNoHost, 402, 2, {A::kName, A::kServiceHost}},
    ResultMessage{StatusBadPassword, 403, 2, {A::kLogin, A::kName}},
    ResultMessage{StatusNoUser, 404, 2, {A::kLogin, A::kServiceHost}},
    ResultMessage{StatusBanned, 406, 1, {A::kLogin}},
    ResultMessage{StatusPrivateAddress, 407, 1, {A::kCurrentAddress}},
    ResultMessage{StatusHostDisabled, 408, 1, {A::kName}},
    ResultMessage{StatusWebRedirect, 409, 1, {A::kName}},
    ResultMessage{StatusNoGroup, 410, 2, {A::kName, A::kServiceHost}},
    ResultMessage{StatusGroupSet, 411, 2, {A::kName, A::kCurrentAddress}},
    ResultMessage{StatusGroupAlreadySet, 412, 2, {A::kName, A::kCurrentAddress}},
    ResultMessage{StatusClientDisabled, 499, 0, {}},
    ResultMessage{ResultNoStatus, 399, 2, {A::kName, A::kServiceHost}},
    ResultMessage{ResultResolveFailed, 398, 1, {A::kServiceHost}},
    ResultMessage{ResultNoSocket, 397, 1, {A::kErrorText}},
    ResultMessage{ResultConnectTimedOut, 396, 1, {A::kServiceHost}},
    ResultMessage{ResultConnectFailed, 395, 2, {A::kServiceHost, A::kErrorText}},
    ResultMessage{ResultReadTimedOut, 394, 1, {A::kServiceHost}},
    ResultMessage{ResultReadFailed, 393, 2, {A::kServiceHost, A::kErrorText}},
    ResultMessage{ResultWriteTimedOut, 392, 1, {A::kServiceHost}},
    ResultMessage{ResultWriteFailed, 391, 2, {A::kServiceHost, A::kErrorText}},
    ResultMessage{ResultInterfaceDown, 390, 1, {A::kDevice}},
    ResultMessage{ResultNoInterfaceAddress, 389, 2, {A::kDevice, A::kErrorText}},
    ResultMessage{ResultNoInterfaceStatus, 388, 2, {A::kDevice, A::kErrorText}},
    ResultMessage{ResultNoVisibleAddress, 387, 1, {A::kServiceHost}},
    ResultMessage{ResultNoStatusNotSaved, 386, 3, {A::kName, A::kServiceHost, A::kErrorText}},
    ResultMessage{ResultPasswordUnreadable, 385, 1, {A::kLogin}},
};

// Every row's id is kResultStringBase + its result's number, the service's
// status or the program's own outcome.
constexpr bool IdsFollowResults() {
  for (const ResultMessage &m : kResultMessages)
    if (m.id != kResultStringBase + ResultNumber(m.result)) return false;
  return true;
}
static_assert(IdsFollowResults());

}  // namespace

const ResultMessage &FindResultMessage(UpdateResult result) {
  for (const ResultMessage &m : kResultMessages)
    if (m.result == result) return m;
  // A result without a row is still reported, by its number.
  return kUnknownResult;
}

bool FormatMatchesMessage(const char *format, const ResultMessage &row) {
  // Counts the conversions accepted so far and is also the index of the next argument.
  unsigned count = 0;
  for (const char *p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    // Both signs are consumed here, so "100%% %s" counts as one conversion.
    if (*p == '%') continue;
    // Flags, width and precision given as digits only (no '*', no '$').
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    // Checked before args is indexed, so a surplus conversion cannot read past the row's
    // arguments.
    if (count >= row.arg_count) return false;
    const bool wants_number = row.args[count] == MessageArg::kResult;
    // A '*' or a length letter such as 'l' fails here, and so does a '%' at the end of the text,
    // before the loop could step over the terminator.
    const bool ok = wants_number ? (*p == 'd' || *p == 'i') : *p == 's';
    if (!ok) return false;
    ++count;
  }
  // Too few conversions are a mismatch too: one %s does not satisfy a row of two.
  return count == row.arg_count;
}
