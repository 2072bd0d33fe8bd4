// SPDX-License-Identifier: GPL-2.0-or-later
// A dyndns2 provider's answer, status and body, into one outcome per name.
#include "protocol/dyndns2_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using C = Dyndns2Code;

// Checks how an HTTP status and a body become one outcome per updated name, the line of text kept
// for display, and the kind of each code. A Case holds the input and the outcomes in the order of
// the names, with an Expected for each of them. The parser is told how many names were sent, since
// the body may have fewer or more lines than that.
struct Expected {
  C code;
  // The empty default lets a case name the code alone, and it is compared too: such an outcome
  // must come without an address.
  std::string address = "";
};

struct Case {
  const char *what;
  int status;
  std::string body;
  int names;
  std::vector<Expected> outcomes;
  // The expected save flag. In these cases it is set when the body leaves something unexplained:
  // an unknown word, a name without a line, a line too many or an unexpected status.
  bool save;
};

TEST(Dyndns2Answer, every_body_and_status_has_its_outcomes) {
  const Case cases[] = {
      {"good", 200, "good 192.0.2.1", 1, {{C::kGood, "192.0.2.1"}}, false},
      {"nochg with CR LF", 200, "nochg 192.0.2.1\r\n", 1, {{C::kNochg, "192.0.2.1"}}, false},
      {"badauth", 200, "badauth", 1, {{C::kBadAuth}}, false},
      {"!donator", 200, "!donator", 1, {{C::kNotDonator}}, false},
      {"notfqdn", 200, "notfqdn", 1, {{C::kNotFqdn}}, false},
      {"nohost", 200, "nohost", 1, {{C::kNoHost}}, false},
      {"numhost", 200, "numhost", 1, {{C::kNumHost}}, false},
      {"abuse", 200, "abuse", 1, {{C::kAbuse}}, false},
      {"badagent", 200, "badagent", 1, {{C::kBadAgent}}, false},
      {"dnserr", 200, "dnserr", 1, {{C::kDnsErr}}, false},
      {"911", 200, "911", 1, {{C::kServerTrouble}}, false},
      {"codes without regard to case", 200, "GOOD 192.0.2.1", 1, {{C::kGood, "192.0.2.1"}}, false},
      {"words after a code", 200, "badauth please check", 1, {{C::kBadAuth}}, false},
      {"good without an address", 200, "good", 1, {{C::kGood}}, false},
      {"good with a pair, standard forms",
       200,
       "good 192.0.2.1,2001:DB8:0::1",
       1,
       {{C::kGood, "192.0.2.1,2001:db8::1"}},
       false},
      {"good with IPv6 alone", 200, "good 2001:db8::1", 1, {{C::kGood, "2001:db8::1"}}, false},
      {"good with no address behind", 200, "good 192.0.2.1x", 1, {{C::kGood}}, false},
      {"good with a zero byte behind the address", 200, std::string("good 192.0.2.1\0x", 16), 1, {{C::kGood}}, false},
      {"good with three addresses", 200, "good 192.0.2.1,192.0.2.2,192.0.2.3", 1, {{C::kGood}}, false},
      {"trailing spaces and tabs", 200, "nochg 192.0.2.1  \t \r\n", 1, {{C::kNochg, "192.0.2.1"}}, false},
      {"blank lines first", 200, "\n\r\n  \t\n  good 192.0.2.1", 1, {{C::kGood, "192.0.2.1"}}, false},
      {"a word that only begins with a code", 200, "goodness", 1, {{C::kUnknown}}, true},
      {"a page", 200, "<html><body>good</body></html>", 1, {{C::kUnknown}}, true},
      {"a zero byte in the word", 200, std::string("go\0od", 5), 1, {{C::kUnknown}}, true},
      {"an empty body", 200, "", 1, {{C::kNoAnswer}}, true},
      {"only line ends", 200, "\r\n\n", 2, {{C::kNoAnswer}, {C::kNoAnswer}}, true},
      {"one line a name", 200, "good 192.0.2.1\nnohost", 2, {{C::kGood, "192.0.2.1"}, {C::kNoHost}}, false},
      {"one line a name, CR LF",
       200,
       "nochg 192.0.2.1\r\ngood 192.0.2.1\r\n",
       2,
       {{C::kNochg, "192.0.2.1"}, {C::kGood, "192.0.2.1"}},
       false},
      {"an account code given once", 200, "badauth\n", 3, {{C::kBadAuth}, {C::kBadAuth}, {C::kBadAuth}}, false},
      {"a provider code given once after a line",
       200,
       "good 192.0.2.1\n911",
       3,
       {{C::kGood, "192.0.2.1"}, {C::kServerTrouble}, {C::kServerTrouble}},
       false},
      {"fewer lines than names",
       200,
       "good 192.0.2.1",
       3,
       {{C::kGood, "192.0.2.1"}, {C::kNoAnswer}, {C::kNoAnswer}},
       true},
      {"a name's code is not given for the others", 200, "nohost", 2, {{C::kNoHost}, {C::kNoAnswer}}, true},
      {"more lines than names", 200, "good 192.0.2.1\nnohost", 1, {{C::kGood, "192.0.2.1"}}, true},
      {"HTTP 401 whatever the body", 401, "good 192.0.2.1", 2, {{C::kHttpDenied}, {C::kHttpDenied}}, false},
      {"HTTP 403", 403, "", 1, {{C::kHttpDenied}}, false},
      {"HTTP 500", 500, "good 192.0.2.1", 1, {{C::kHttpServerError}}, false},
      {"HTTP 503", 503, "", 2, {{C::kHttpServerError}, {C::kHttpServerError}}, false},
      {"HTTP 429", 429, "slow down", 1, {{C::kHttpThrottled}}, false},
      {"HTTP 404", 404, "good 192.0.2.1", 1, {{C::kUnknown}}, true},
      {"HTTP 302", 302, "", 1, {{C::kUnknown}}, true},
      {"no status", 0, "good 192.0.2.1", 1, {{C::kUnknown}}, true},
      {"HTTP 204 without a body", 204, "", 1, {{C::kNoAnswer}}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Dyndns2Answer answer;
    ParseDyndns2Answer(c.status, c.body.data(), c.body.size(), c.names, &answer);
    // Both counts are asserted before the loop, because it indexes the outcomes of the case by the
    // number of names, and a case with too few would be read past its end.
    ASSERT_EQ(answer.count, c.names);
    ASSERT_EQ(c.outcomes.size(), static_cast<std::size_t>(c.names));
    for (int i = 0; i < c.names; ++i) {
      EXPECT_EQ(answer.outcomes[i].code, c.outcomes[i].code) << "name " << i;
      EXPECT_EQ(answer.outcomes[i].address, c.outcomes[i].address) << "name " << i;
    }
    EXPECT_EQ(answer.save, c.save);
  }
}

// Takes the text of the first outcome, which is a trimmed and cleaned copy of the line, or the
// status when that decided the outcome.
TEST(Dyndns2Answer, the_text_shows_the_line_or_the_status) {
  struct TextCase {
    int status;
    std::string body;
    std::string text;
  };
  // 205 characters, with digits that do not form an address, used both for the cut of the text and
  // for the code.
  const std::string long_line = "good " + std::string(200, '1');
  const TextCase cases[] = {
      {200, "  whatever it says \r\n", "whatever it says"},
      {200, std::string("a\0b\x1b[31m\xC3\xA9", 10), "a?b?[31m??"},
      {200, long_line, long_line.substr(0, kAnswerTextSize - 1)},
      {404, "good 192.0.2.1", "HTTP 404"},
      {200, "", ""},
  };
  for (const TextCase &c : cases) {
    Dyndns2Answer answer;
    ParseDyndns2Answer(c.status, c.body.data(), c.body.size(), 1, &answer);
    EXPECT_EQ(answer.outcomes[0].text, c.text) << c.body;
  }
  // A line too long to keep whole is not read for its code.
  Dyndns2Answer answer;
  // The line begins with good, but a line that was cut is not trusted for its code: the outcome is
  // kUnknown and the save flag is set.
  ParseDyndns2Answer(200, long_line.data(), long_line.size(), 1, &answer);
  EXPECT_EQ(answer.outcomes[0].code, C::kUnknown);
  EXPECT_TRUE(answer.save);
}

TEST(Dyndns2Answer, twenty_names_twenty_lines) {
  std::string body;
  // Even names get good and odd ones nochg, so an outcome that slipped by one line would show at
  // once.
  for (int i = 0; i < kMaxUpdateNames; ++i) body += i % 2 == 0 ? "good 192.0.2.1\n" : "nochg 192.0.2.1\n";
  Dyndns2Answer answer;
  ParseDyndns2Answer(200, body.data(), body.size(), kMaxUpdateNames, &answer);
  for (int i = 0; i < kMaxUpdateNames; ++i) EXPECT_EQ(answer.outcomes[i].code, i % 2 == 0 ? C::kGood : C::kNochg);
  // As many lines as names, at the upper limit, leave nothing unexplained.
  EXPECT_FALSE(answer.save);
}

// Pins the kind of 16 codes. The split matters for unclear answers: kUnknown and kNoAnswer are
// final like a refusal, while 5xx and 429 count as provider trouble together with dnserr and 911.
TEST(Dyndns2Answer, each_code_has_its_kind) {
  struct KindCase {
    C code;
    Dyndns2Kind kind;
  };
  const KindCase cases[] = {
      {C::kGood, Dyndns2Kind::kSuccess},
      {C::kNochg, Dyndns2Kind::kSuccess},
      {C::kBadAuth, Dyndns2Kind::kFinal},
      {C::kNotDonator, Dyndns2Kind::kFinal},
      {C::kNotFqdn, Dyndns2Kind::kFinal},
      {C::kNoHost, Dyndns2Kind::kFinal},
      {C::kNumHost, Dyndns2Kind::kFinal},
      {C::kAbuse, Dyndns2Kind::kFinal},
      {C::kBadAgent, Dyndns2Kind::kFinal},
      {C::kHttpDenied, Dyndns2Kind::kFinal},
      {C::kUnknown, Dyndns2Kind::kFinal},
      {C::kNoAnswer, Dyndns2Kind::kFinal},
      {C::kDnsErr, Dyndns2Kind::kProviderTrouble},
      {C::kServerTrouble, Dyndns2Kind::kProviderTrouble},
      {C::kHttpServerError, Dyndns2Kind::kProviderTrouble},
      {C::kHttpThrottled, Dyndns2Kind::kProviderTrouble},
  };
  // The number of the code is printed because the enum has no text of its own in this test.
  for (const KindCase &c : cases) EXPECT_EQ(KindOf(c.code), c.kind) << static_cast<int>(c.code);
}

}  // namespace
