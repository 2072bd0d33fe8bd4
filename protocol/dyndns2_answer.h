// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a dyndns2 provider's answer: the HTTP status and the body's lines
// turned into one outcome per name, in the order the names were sent.
// A pure function over the received bytes, so it can be tested and fuzzed
// without a connection.
// Thread rules: any thread; no shared state.
#pragma once

#include <arpa/inet.h>

#include <cstddef>

#include "protocol/update_names.h"

/// What the provider said of one name.
enum class Dyndns2Code : unsigned char {
  kGood,             // "good <ip>": set to the address
  kNochg,            // "nochg <ip>": already set to it
  kBadAuth,          // "badauth": login or password refused
  kNotDonator,       // "!donator": a feature the account has not paid for
  kNotFqdn,          // "notfqdn": not a fully qualified name
  kNoHost,           // "nohost": no such name in the account
  kNumHost,          // "numhost": too many names, or one named twice
  kAbuse,            // "abuse": blocked for abuse
  kBadAgent,         // "badagent": this client is blocked
  kHttpDenied,       // HTTP 401 or 403
  kDnsErr,           // "dnserr": the provider's DNS trouble
  kServerTrouble,    // "911": the provider's trouble or maintenance
  kHttpServerError,  // HTTP 5xx
  kHttpThrottled,    // HTTP 429: too many requests for now
  kUnknown,          // any other line or HTTP status
  kNoAnswer,         // no line for this name (an empty body too)
};

/// What the program does about an outcome.
enum class Dyndns2Kind : unsigned char {
  kSuccess,          // the address is recorded
  kFinal,            // background updating stops until the user acts
  kProviderTrouble,  // tried again, no sooner than kProviderTroubleMinutes
};

/// The least time before a name that met the provider's trouble is tried again.
inline constexpr int kProviderTroubleMinutes = 30;

/// The longest answer line kept as its text, with the zero; a longer line is
/// unknown and its text is cut.
inline constexpr std::size_t kAnswerTextSize = 64;

/// The address of a good or nochg line: one address, or two (an IPv4 and an
/// IPv6 one) joined by a comma, each in its standard form.
inline constexpr std::size_t kAnswerAddressSize = 2 * INET6_ADDRSTRLEN;

/// The outcome of one name.
struct Dyndns2Outcome {
  Dyndns2Code code;
  // good and nochg: the address the provider names, "" when it names none (or
  // names it in a form that is no address).
  char address[kAnswerAddressSize];
  // The line behind the outcome as received, trimmed, each byte outside
  // printable ASCII shown as '?', cut to fit; "HTTP <status>" for an
  // outcome of the status alone; "" for kNoAnswer.
  char text[kAnswerTextSize];
};

/// One answer.
struct Dyndns2Answer {
  int count;  // the names the outcomes are for
  Dyndns2Outcome outcomes[kMaxUpdateNames];
  // True when the answer is one to look at: an outcome is kUnknown or
  // kNoAnswer, or the body had more lines than names. The caller saves the
  // answer, masked, to the error file.
  bool save;
};

/// The kind of code.
Dyndns2Kind KindOf(Dyndns2Code code);

/// Reads the answer to a request for name_count names. http_status decides
/// first: 401 and 403 are kHttpDenied, 429 kHttpThrottled and 5xx
/// kHttpServerError for every name, a status outside 200 to 299 is kUnknown
/// for every name. Otherwise the body's lines are read: split at LF, a CR
/// before it and spaces and tabs around each line trimmed, empty lines left
/// out; the first word of a line, without regard to ASCII case, gives the
/// code. Line i is the outcome of name i. Fewer lines than names: a last line
/// that speaks of the account or the provider as a whole (badauth, !donator,
/// badagent, numhost, abuse, dnserr, 911) stands for every name after it, as
/// such codes are given only once; any other name without a line is
/// kNoAnswer. Lines beyond the names are not read, but mark the answer to be
/// saved.
/// REQUIRES: 1 <= name_count <= kMaxUpdateNames; body holds length bytes
/// (zero bytes among them are read as any other byte).
void ParseDyndns2Answer(int http_status, const char *body, std::size_t length, int name_count, Dyndns2Answer *answer);
