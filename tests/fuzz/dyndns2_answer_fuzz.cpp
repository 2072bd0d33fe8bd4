// SPDX-License-Identifier: GPL-2.0-or-later
// A dyndns2 provider's answer: ParseDyndns2Answer against a plain reading of
// the same bytes with std::string, and the rules every outcome keeps (a
// known code, an address that is one, a text of printable ASCII that fits).
//
// Input: the first byte gives the number of names (1 to 20), the second the
// HTTP status (an index into kStatuses), the rest is the body.
#include <arpa/inet.h>
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/dyndns2_answer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Four of the seventeen slots are 200, so more inputs reach the checks of the body; 599 and 600
// stand on either side of a limit tested below.
constexpr int kStatuses[] = {200, 200, 200, 200, 204, 401, 403, 429, 500, 503, 599, 404, 302, 100, 0, -1, 600};

/// The body's non-empty lines, trimmed, as std::string.
std::vector<std::string> PlainLines(std::string_view body) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Equality lets the piece behind the last newline be read too, even an empty one; without a
  // newline end becomes body.size(), so start passes it and the loop ends.
  while (start <= body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    std::string line(body.substr(start, end - start));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
    // Only blanks and tabs go from the front, so a carriage return before other text stays part of
    // the line.
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos) lines.push_back(line.substr(first));
    start = end + 1;
  }
  return lines;
}

bool StartsWithWord(const std::string &line, const char *word) {
  const std::size_t n = std::strlen(word);
  return line.size() >= n && strncasecmp(line.c_str(), word, n) == 0 &&
         (line.size() == n || line[n] == ' ' || line[n] == '\t');
}

void CheckAddress(const char *address) {
  const std::string text(address);
  if (text.empty()) return;
  std::vector<std::string> parts;
  const std::size_t comma = text.find(',');
  parts.push_back(text.substr(0, comma));
  if (comma != std::string::npos) parts.push_back(text.substr(comma + 1));
  for (const std::string &part : parts) {
    unsigned char binary[16];
    if (inet_pton(AF_INET, part.c_str(), binary) != 1 && inet_pton(AF_INET6, part.c_str(), binary) != 1)
      fuzz::Fail("the address \"%s\" is no address", address);
  }
}

void CheckOutcome(const Dyndns2Outcome &o) {
  if (static_cast<int>(o.code) > static_cast<int>(Dyndns2Code::kNoAnswer)) fuzz::Fail("an unknown code");
  // Must come before the loop, which reads up to the terminator.
  if (std::memchr(o.text, '\0', sizeof o.text) == nullptr) fuzz::Fail("the text has no end");
  for (const char *p = o.text; *p != '\0'; ++p)
    if (*p < ' ' || *p > '~') fuzz::Fail("the text holds byte %d", static_cast<unsigned char>(*p));
  if (o.code != Dyndns2Code::kGood && o.code != Dyndns2Code::kNochg && o.address[0] != '\0')
    fuzz::Fail("an address for a code without one");
  CheckAddress(o.address);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  const int names = data[0] % kMaxUpdateNames + 1;
  const int status = kStatuses[data[1] % (sizeof kStatuses / sizeof kStatuses[0])];
  const std::string body(reinterpret_cast<const char *>(data + 2), size - 2);

  Dyndns2Answer answer;
  ParseDyndns2Answer(status, body.data(), body.size(), names, &answer);
  // Checked before the outcomes are indexed by name.
  if (answer.count != names) fuzz::Fail("%d outcomes for %d names", answer.count, names);
  for (int i = 0; i < names; ++i) CheckOutcome(answer.outcomes[i]);

  // Under these statuses the body must not make a success: "good" sent with a 503 still sets no
  // name.
  if (status == 401 || status == 403 || status == 429 || (status >= 500 && status <= 599)) {
    for (int i = 0; i < names; ++i)
      if (KindOf(answer.outcomes[i].code) == Dyndns2Kind::kSuccess) fuzz::Fail("HTTP %d read as a success", status);
    return 0;
  }
  if (status < 200 || status > 299) {
    for (int i = 0; i < names; ++i)
      if (answer.outcomes[i].code != Dyndns2Code::kUnknown) fuzz::Fail("HTTP %d is not unknown", status);
    if (!answer.save) fuzz::Fail("an unknown status is not saved");
    return 0;
  }

  const std::vector<std::string> lines = PlainLines(body);
  // With three lines for two names read is 2 and the third line only counts for save; with one
  // line for three names read is 1.
  const int read = static_cast<int>(lines.size()) < names ? static_cast<int>(lines.size()) : names;
  for (int i = 0; i < read; ++i) {
    const std::string &line = lines[static_cast<std::size_t>(i)];
    const Dyndns2Code code = answer.outcomes[i].code;
    // A line that leaves no room for its terminator must come out as kUnknown, even if it starts
    // with "good".
    const bool fits = line.size() < kAnswerTextSize;
    if (fits && (StartsWithWord(line, "good") != (code == Dyndns2Code::kGood)))
      fuzz::Fail("line %d \"%s\": good misread", i, line.c_str());
    if (fits && (StartsWithWord(line, "nochg") != (code == Dyndns2Code::kNochg)))
      fuzz::Fail("line %d \"%s\": nochg misread", i, line.c_str());
    if (!fits && code != Dyndns2Code::kUnknown) fuzz::Fail("a line too long was read for its code");
  }
  // A name without a line is either kNoAnswer or repeats the last line's code, so one failure line
  // may stand for three names. A success is never extended: after a single "good" the second and
  // third name must be kNoAnswer. With no lines at all, each name must be.
  for (int i = read; i < names; ++i) {
    const Dyndns2Code code = answer.outcomes[i].code;
    const bool extended = read > 0 && code == answer.outcomes[read - 1].code && code != Dyndns2Code::kNoAnswer;
    if (!extended && code != Dyndns2Code::kNoAnswer)
      fuzz::Fail("name %d without a line got code %d", i, static_cast<int>(code));
    if (KindOf(code) == Dyndns2Kind::kSuccess) fuzz::Fail("a name without a line counts as set");
  }
  const bool more = static_cast<int>(lines.size()) > names;
  bool unknown = false;
  for (int i = 0; i < names; ++i)
    unknown = unknown || answer.outcomes[i].code == Dyndns2Code::kUnknown ||
              answer.outcomes[i].code == Dyndns2Code::kNoAnswer;
  // Compared both ways: a save without surplus lines or an unclear outcome fails just as a missing
  // one does.
  if (answer.save != (more || unknown)) fuzz::Fail("save is %d", answer.save);
  return 0;
}
