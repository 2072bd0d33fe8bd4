// SPDX-License-Identifier: GPL-2.0-or-later
// The logbook message of every dyndns2 outcome: its string id, the texts
// that fill it and the journal priority its line carries.
#pragma once

#include "protocol/dyndns2_answer.h"

/// What fills a dyndns2 message's conversions (each a %s), in order.
enum class Dyndns2MessageArg : unsigned char {
  kName,        // the name the outcome is for
  kAddress,     // the address it was to be set to (IPv4, IPv6 or both)
  kAnswerText,  // the outcome's text: the provider's line or "HTTP <status>"
};

struct Dyndns2Message {
  Dyndns2Code code;
  unsigned short id;  // kDyndns2StringBase + the code's number, or kNeedlessNochgString
  int priority;       // the syslog priority of the line (platform/base/journal_stream.h)
  unsigned char arg_count;
  Dyndns2MessageArg args[3];
};

/// The row of code.
const Dyndns2Message &FindDyndns2Message(Dyndns2Code code);

/// The row of a nochg for an update that was not needed: sent neither at
/// start nor by the user's hand. A warning, as such updates get names blocked.
const Dyndns2Message &NeedlessNochgMessage();

/// True for the string id of a row.
bool IsDyndns2MessageId(unsigned short id);

/// True when format's conversions are exactly the row's arguments: one %s
/// each, %% for a percent sign, nothing else.
bool Dyndns2FormatMatches(const char *format, const Dyndns2Message &row);
