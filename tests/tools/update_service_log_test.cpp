// SPDX-License-Identifier: GPL-2.0-or-later
// The request log: one line per request with its outcome, never a password.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/percent_encoding.h"
#include "tests/tools/service_fixture.h"

namespace {

// Sends good, wrong and malformed requests and then reads the log as text. Two things are checked:
// secrets, whether typed by the user or stored as a hash, do not appear in it, and each request
// adds exactly one line whatever its texts hold. The line counts are taken before and after the
// requests and compared, so lines that the service wrote earlier do not matter.
class UpdateServiceLogTest : public UpdateServiceTest {};

// Counts line ends, so a last line without LF does not count.
std::size_t CountLines(const std::string &text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(UpdateServiceLogTest, log_names_user_and_status_but_never_the_password) {
  EXPECT_EQ(Update("demo", kDemoPass, "host", "home.example.org", "8.8.8.8"), 1);
  EXPECT_EQ(Update("demo", "typo-of-the-password", "host", "home.example.org", "8.8.8.8"), 3);
  EXPECT_EQ(Update(kOddUser, kOddPass, "host", "odd.example.org", "8.8.8.8"), 1);
  // The config holds the stored hashes that are looked for further down.
  const std::string config = ReadFile(service_.config_path());
  ASSERT_EQ(service_.Stop(), 0);

  const std::string log = ReadFile(service_.log_path());
  EXPECT_NE(log.find("user=\"demo\" pass=*** host=\"home.example.org\" ip=8.8.8.8"), std::string::npos) << log;
  EXPECT_NE(log.find("status=1"), std::string::npos);
  EXPECT_NE(log.find("status=3"), std::string::npos);
  // The odd password is searched for both as typed and percent-encoded, since the request carries
  // it in the encoded form.
  for (const std::string &secret :
       {std::string(kDemoPass), std::string("typo-of-the-password"), std::string(kOddPass), PercentEncoded(kOddPass)}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << "password in the log: " << secret;
  }
  // Nor any piece of a stored hash.
  for (std::size_t at = config.find("password_hash="); at != std::string::npos;
       at = config.find("password_hash=", at + 1)) {
    // Takes the piece from the last "$" of the hash to the end of its line. The outer search goes
    // on from at + 1, so the hash of every account in the config is covered.
    const std::size_t start = config.rfind('$', config.find('\n', at));
    const std::string tail = config.substr(start, config.find('\n', at) - start);
    EXPECT_EQ(log.find(tail), std::string::npos) << tail;
  }
}

TEST_F(UpdateServiceLogTest, peer_texts_cannot_forge_log_lines) {
  const std::size_t before = CountLines(ReadFile(service_.log_path()));
  // The user name holds a line end followed by something that looks like the start of a new entry.
  // No such user exists, hence status 4.
  EXPECT_EQ(Update("evil\n2026-01-01T00:00:00Z fake line", "x", "host", "h", "8.8.8.8", "agent \"quoted\""), 4);
  const std::string log = ReadFile(service_.log_path());
  EXPECT_EQ(CountLines(log), before + 1) << log;
  // The line end is written as the four characters \x0a, which keeps the whole name on one line.
  EXPECT_NE(log.find("evil\\x0a2026"), std::string::npos) << log;
}

TEST_F(UpdateServiceLogTest, every_kind_of_request_leaves_one_line) {
  const std::size_t before = CountLines(ReadFile(service_.log_path()));
  Send(ClientRequest("/ip.php"));
  Send("garbage\n\n");
  Send("GET /nothing HTTP/1.0\n\n");
  Send(ClientRequest("/update.php?username=demo&pass=x&host=h&ip=1.2.3"));
  const std::string log = ReadFile(service_.log_path());
  // Four requests, four lines. The last one has an address of three parts and is a 400 like the
  // garbage, so one "-> 400" in the log is enough for the check below.
  EXPECT_EQ(CountLines(log), before + 4) << log;
  EXPECT_NE(log.find("-> 200 127.0.0.1"), std::string::npos);
  EXPECT_NE(log.find("-> 400"), std::string::npos);
  EXPECT_NE(log.find("-> 404"), std::string::npos);
}

}  // namespace
