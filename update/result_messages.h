// SPDX-License-Identifier: GPL-2.0-or-later
// The message of every UpdateResult: its string id and the arguments it takes.
#pragma once

#include "state/update_result.h"

/// What fills a message's conversions, in order.
enum class MessageArg : unsigned char {
  kName,  // the dynamic name as the Status page shows it
  kCurrentAddress,
  kLogin,
  kDevice,
  kServiceHost,
  kErrorText,  // the description of the current error number
  kResult,     // the result as a signed decimal number (%d)
  kNextTry,    // the time of the next try, as a time stamp shows it
};

struct ResultMessage {
  UpdateResult result;
  unsigned short id;  // string id: kResultStringBase + ResultNumber(result), or kUnknownResultString
  unsigned char arg_count;
  MessageArg args[3];
};

/// The row of a result; a result without a row of its own gets the row of
/// kUnknownResultString (resources/resource_ids.h).
const ResultMessage &FindResultMessage(UpdateResult result);

/// True when format's conversions are exactly the row's arguments, in order:
/// %s for a text, %d for the result, %% for a percent sign; no widths taken
/// from arguments, no positional or other conversions.
bool FormatMatchesMessage(const char *format, const ResultMessage &row);
