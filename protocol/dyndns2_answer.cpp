// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/dyndns2_answer.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

namespace {

// Turns an HTTP status and a body into one outcome per name. ParseDyndns2Answer lets a status
// outside 200 to 299 settle the whole answer through StatusForAll; otherwise NextLine cuts the
// body into trimmed lines and ReadLine matches the first word of a line against the code table.
// The offset into the body is carried from call to call, so lines pair with names by position. The
// whole-account flag of the last line read decides how names without a line are filled. KindOf
// then groups a code by how it is to be handled.
struct CodeWord {
  const char *word;
  Dyndns2Code code;
  bool whole_account;  // given once for all names
};

// ReadLine compares whole words and the words differ, so the order of the rows does not matter.
constexpr CodeWord kCodeWords[] = {
    {"good", Dyndns2Code::kGood, false},        {"nochg", Dyndns2Code::kNochg, false},
    {"badauth", Dyndns2Code::kBadAuth, true},   {"!donator", Dyndns2Code::kNotDonator, true},
    {"notfqdn", Dyndns2Code::kNotFqdn, false},  {"nohost", Dyndns2Code::kNoHost, false},
    {"numhost", Dyndns2Code::kNumHost, true},   {"abuse", Dyndns2Code::kAbuse, true},
    {"badagent", Dyndns2Code::kBadAgent, true}, {"dnserr", Dyndns2Code::kDnsErr, true},
    {"911", Dyndns2Code::kServerTrouble, true},
};

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

/// One line of the body, trimmed.
struct Line {
  const char *text;
  std::size_t length;
};

/// The next non-empty line from *at on; false at the end of the body.
bool NextLine(const char *body, std::size_t length, std::size_t *at, Line *line) {
  while (*at < length) {
    const char *start = body + *at;
    const void *lf = std::memchr(start, '\n', length - *at);
    const std::size_t raw =
        lf == nullptr ? length - *at : static_cast<std::size_t>(static_cast<const char *>(lf) - start);
    *at += raw + (lf == nullptr ? 0 : 1);
    std::size_t first = 0;
    std::size_t last = raw;
    while (last > first && (IsBlank(start[last - 1]) || start[last - 1] == '\r')) --last;
    while (first < last && IsBlank(start[first])) ++first;
    if (last > first) {
      *line = Line{start + first, last - first};
      return true;
    }
  }
  return false;
}

/// The line as the text of an outcome: printable ASCII kept, cut to fit.
void ShowLine(const Line &line, char *text) {
  std::size_t n = 0;
  for (; n < line.length && n < kAnswerTextSize - 1; ++n) {
    const char c = line.text[n];
    // Bytes above 0x7F become '?' whether char is signed or not: as negative values they fail the
    // first test, as large ones the second.
    text[n] = c >= ' ' && c <= '~' ? c : '?';
  }
  text[n] = '\0';
}

/// The standard form of one address of either family into out[size].
bool NormalAddress(const char *text, char *out, std::size_t size) {
  unsigned char binary[sizeof(in6_addr)];
  // A colon occurs in IPv6 text but not in IPv4, so it picks the family; binary is sized for the
  // larger of the two.
  const int family = std::strchr(text, ':') != nullptr ? AF_INET6 : AF_INET;
  return inet_pton(family, text, binary) == 1 &&
         inet_ntop(family, binary, out, static_cast<socklen_t>(size)) != nullptr;
}

/// The address part of a good or nochg line: one or two addresses joined by
/// a comma, into out; "" when it is anything else.
void ReadAnswerAddress(const char *text, std::size_t length, char *out) {
  // Set first, so that each early return below leaves "".
  out[0] = '\0';
  char copy[kAnswerTextSize];
  if (length == 0 || length >= sizeof copy) return;
  // Only address bytes: inet_pton would stop at a zero byte and take what
  // stands before it.
  for (std::size_t i = 0; i < length; ++i)
    if (std::strchr("0123456789abcdefABCDEF.:,", text[i]) == nullptr || text[i] == '\0') return;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  // Splits at the first comma. A second comma stays in the latter half, where inet_pton refuses
  // it, so three addresses give "".
  char *comma = std::strchr(copy, ',');
  if (comma != nullptr) *comma = '\0';
  char first[INET6_ADDRSTRLEN];
  char second[INET6_ADDRSTRLEN] = "";
  if (!NormalAddress(copy, first, sizeof first)) return;
  if (comma != nullptr && !NormalAddress(comma + 1, second, sizeof second)) return;
  // Reached once both halves have passed, so out never holds half a pair. Two longest texts, the
  // comma and the zero just fit.
  std::snprintf(out, kAnswerAddressSize, "%s%s%s", first, comma != nullptr ? "," : "", second);
}

/// The outcome of one line; *whole_account tells a code given once.
void ReadLine(const Line &line, Dyndns2Outcome *outcome, bool *whole_account) {
  ShowLine(line, outcome->text);
  outcome->address[0] = '\0';
  // Stands when the line is too long or no word matches.
  outcome->code = Dyndns2Code::kUnknown;
  *whole_account = false;
  // A line of 63 bytes is still read, one of 64 is not; its cut text has been stored above.
  if (line.length >= kAnswerTextSize) return;
  std::size_t word = 0;
  while (word < line.length && !IsBlank(line.text[word])) ++word;
  for (const CodeWord &w : kCodeWords) {
    // The lengths are compared first, as strncasecmp over 3 bytes would take "goo" for "good". The
    // line has no zero of its own, so word also bounds the read.
    if (std::strlen(w.word) != word || strncasecmp(w.word, line.text, word) != 0) continue;
    outcome->code = w.code;
    *whole_account = w.whole_account;
    if (w.code == Dyndns2Code::kGood || w.code == Dyndns2Code::kNochg) {
      // For a bare "good" rest reaches the end, the length passed is 0 and the address stays "",
      // while the code remains kGood.
      std::size_t rest = word;
      while (rest < line.length && IsBlank(line.text[rest])) ++rest;
      ReadAnswerAddress(line.text + rest, line.length - rest, outcome->address);
    }
    return;
  }
}

/// Every name gets the outcome of the status alone.
void StatusForAll(int http_status, Dyndns2Code code, Dyndns2Answer *answer) {
  for (int i = 0; i < answer->count; ++i) {
    Dyndns2Outcome &o = answer->outcomes[i];
    o.code = code;
    o.address[0] = '\0';
    std::snprintf(o.text, sizeof o.text, "HTTP %d", http_status);
  }
  // A 404 is marked to be saved; a 401, 429 or 503 has a code of its own and is not.
  answer->save = code == Dyndns2Code::kUnknown;
}

}  // namespace

Dyndns2Kind KindOf(Dyndns2Code code) {
  // Without a default, compilers that check enum switches can point out a code not listed here.
  // kUnknown and kNoAnswer count as final.
  switch (code) {
    case Dyndns2Code::kGood:
    case Dyndns2Code::kNochg: return Dyndns2Kind::kSuccess;
    case Dyndns2Code::kDnsErr:
    case Dyndns2Code::kServerTrouble:
    case Dyndns2Code::kHttpServerError:
    case Dyndns2Code::kHttpThrottled: return Dyndns2Kind::kProviderTrouble;
    case Dyndns2Code::kBadAuth:
    case Dyndns2Code::kNotDonator:
    case Dyndns2Code::kNotFqdn:
    case Dyndns2Code::kNoHost:
    case Dyndns2Code::kNumHost:
    case Dyndns2Code::kAbuse:
    case Dyndns2Code::kBadAgent:
    case Dyndns2Code::kHttpDenied:
    case Dyndns2Code::kUnknown:
    case Dyndns2Code::kNoAnswer: break;
  }
  return Dyndns2Kind::kFinal;
}

void ParseDyndns2Answer(int http_status, const char *body, std::size_t length, int name_count, Dyndns2Answer *answer) {
  // Clamped because count bounds the writes to outcomes below; a count of 0 is treated as 1.
  answer->count = name_count < 1 ? 1 : (name_count > kMaxUpdateNames ? kMaxUpdateNames : name_count);
  answer->save = false;
  if (http_status == 401 || http_status == 403) return StatusForAll(http_status, Dyndns2Code::kHttpDenied, answer);
  if (http_status == 429) return StatusForAll(http_status, Dyndns2Code::kHttpThrottled, answer);
  if (http_status >= 500 && http_status <= 599) return StatusForAll(http_status, Dyndns2Code::kHttpServerError, answer);
  if (http_status < 200 || http_status > 299) return StatusForAll(http_status, Dyndns2Code::kUnknown, answer);

  std::size_t at = 0;
  int read = 0;
  bool whole_account = false;
  Line line;
  // The count is tested before NextLine is called, so a line beyond the names is not consumed here
  // and is still there for the check below.
  while (read < answer->count && NextLine(body, length, &at, &line))
    ReadLine(line, &answer->outcomes[read++], &whole_account);
  for (int i = read; i < answer->count; ++i) {
    Dyndns2Outcome &o = answer->outcomes[i];
    // ReadLine resets the flag, so it speaks of the last line read. For three names, "good" then
    // "abuse" gives the third kAbuse too; "good" then "nohost" gives it kNoAnswer.
    if (read > 0 && whole_account) {
      o = answer->outcomes[read - 1];
    } else {
      o.code = Dyndns2Code::kNoAnswer;
      o.address[0] = '\0';
      o.text[0] = '\0';
    }
  }
  // Looks for one more non-empty line; trailing blank lines do not mark the answer.
  if (read == answer->count && NextLine(body, length, &at, &line)) answer->save = true;
  for (int i = 0; i < answer->count; ++i) {
    const Dyndns2Code code = answer->outcomes[i].code;
    if (code == Dyndns2Code::kUnknown || code == Dyndns2Code::kNoAnswer) answer->save = true;
  }
}
