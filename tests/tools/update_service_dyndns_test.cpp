// SPDX-License-Identifier: GPL-2.0-or-later
// The dyndns2 side of the service: "/nic/update" with Basic authentication,
// every answer code (as the protocol gives it and as an account fixes it),
// several names in one request, both address families, and the check-ip page.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/tools/service_fixture.h"
#include "tools/update-service/password.h"

namespace {

// Talks dyndns2 to a running service whose config is built here. DyndnsConfig writes the accounts
// and hosts, including one account and host for each entry of kFixedAnswers, and SetUp starts the
// service with it. Ask sends an authenticated request, expects HTTP 200 and returns the body,
// which holds one line per name; tests that expect another HTTP code, another agent or no login
// build the request with NicUpdate and use Send. The state file and the log are then read to see
// what was stored and written down.
constexpr const char *kDynPass = "dyn-pass";

// The static makes the hashing setup run once, before the first hash. DyndnsConfig needs 18 hashes
// for each test, three for the named accounts and 15 for the fixed ones, so the minimum cost
// matters here. A failed hash becomes an empty string, and logins to that account then do not
// work.
std::string Hash(const std::string &password) {
  static const bool ready = InitPasswordHashing();
  (void)ready;
  return HashPassword(password, HashCost::kMinimum).value_or("");
}

// The codes an account can fix, with what its answer then is.
struct FixedAnswer {
  // Written unchanged behind "answer=" in the account's section.
  const char *answer;
  int http_code;
  const char *line;  // each name's line when http_code is 200
};
// Three kinds of entry: a protocol code that comes back as a line, "text:" whose rest is sent as
// the line without the prefix, and an HTTP code that replaces the 200. "911" looks like the last
// kind but is a protocol code, so it arrives as a line under 200.
const FixedAnswer kFixedAnswers[] = {
    {"badauth", 200, "badauth"},
    {"!donator", 200, "!donator"},
    {"notfqdn", 200, "notfqdn"},
    {"nohost", 200, "nohost"},
    {"numhost", 200, "numhost"},
    {"abuse", 200, "abuse"},
    {"badagent", 200, "badagent"},
    {"dnserr", 200, "dnserr"},
    {"911", 200, "911"},
    {"text:what is this", 200, "what is this"},
    {"401", 401, ""},
    {"403", 403, ""},
    {"500", 500, ""},
    {"502", 502, ""},
    {"503", 503, ""},
};

// The account that fixes an answer, and its host.
std::string FixedUser(const FixedAnswer &fixed) { return "fixed" + std::to_string(&fixed - kFixedAnswers); }
// The name comes from the entry's place in kFixedAnswers, found by pointer difference, so the
// argument must refer to an element of that array and not to a copy. "nohost" is at index 3 and
// gives the host fixed3.example.org.
std::string FixedHost(const FixedAnswer &fixed) { return FixedUser(fixed) + ".example.org"; }

// The hosts of account "dyn" cover the host-level cases: two ordinary ones, one with a fixed
// answer, one disabled and one that is a web redirect. "other" exists to own a foreign host, and
// "banned" has a good password so that the ban alone decides its answer.
std::string DyndnsConfig() {
  std::string config =
      "[service]\nrefused_agents=BadClient*\n"
      "[account dyn]\npassword_hash=" +
      Hash(kDynPass) +
      "\n"
      "[host a.example.org]\naccount=dyn\n"
      "[host b.example.org]\naccount=dyn\n"
      "[host trouble.example.org]\naccount=dyn\nanswer=dnserr\n"
      "[host off.example.org]\naccount=dyn\ndisabled=true\n"
      "[host web.example.org]\naccount=dyn\nredirect=true\n"
      "[account other]\npassword_hash=" +
      Hash("other-pass") +
      "\n"
      "[host other.example.org]\naccount=other\n"
      "[account banned]\npassword_hash=" +
      Hash("banned-pass") +
      "\nbanned=true\n"
      "[host banned.example.org]\naccount=banned\n";
  // Here the answer is set on the account, unlike trouble.example.org above, where it belongs to a
  // single host.
  for (const FixedAnswer &fixed : kFixedAnswers) {
    const std::string user = FixedUser(fixed);
    config += "[account " + user + "]\npassword_hash=" + Hash("fixed") + "\nanswer=" + fixed.answer + "\n";
    config += "[host " + FixedHost(fixed) + "]\naccount=" + user + "\n";
  }
  return config;
}

// Returns a whole header line with its CR LF, ready to be put into NicUpdate. GLib allocates the
// encoded text, so it is copied into the string before g_free.
std::string BasicAuth(const std::string &user, const std::string &pass) {
  const std::string pair = user + ":" + pass;
  gchar *encoded = g_base64_encode(reinterpret_cast<const guchar *>(pair.data()), pair.size());
  std::string out = std::string("Authorization: Basic ") + encoded + "\r\n";
  g_free(encoded);
  return out;
}

// A request as a dyndns2 client writes it.
std::string NicUpdate(const std::string &query, const std::string &auth,
                      const std::string &agent = "kivro-test/1.0 test@example.org") {
  // The auth text brings its own line end, so an empty one leaves the header out altogether
  // instead of producing a blank line that would end the headers early.
  return "GET /nic/update?" + query + " HTTP/1.1\r\nHost: members.example.org\r\n" + auth + "User-Agent: " + agent +
         "\r\nAccept: */*\r\n\r\n";
}

class UpdateServiceDyndnsTest : public UpdateServiceTest {
 protected:
  // Stands in for the base SetUp and does not call it, so the service starts with this config from
  // the beginning. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    WriteFile(service_.config_path(), DyndnsConfig());
    ASSERT_TRUE(service_.Start()) << service_.StderrText();
  }

  // Refusals in this protocol travel in the body, so HTTP 200 is expected even for "badauth" or
  // "abuse". A request meant to get another HTTP code has to go through Send.
  std::string Ask(const std::string &query, const std::string &user = "dyn", const std::string &pass = kDynPass,
                  int family = AF_INET) {
    const Reply reply =
        Exchange(service_.port(), NicUpdate(query, BasicAuth(user, pass)), std::chrono::seconds(30), family);
    EXPECT_FALSE(reply.timed_out);
    EXPECT_EQ(HttpCode(reply.raw), 200) << reply.raw;
    return Body(reply.raw);
  }
};

TEST_F(UpdateServiceDyndnsTest, good_then_nochg_for_the_address_and_the_state_keeps_it) {
  EXPECT_EQ(Ask("hostname=a.example.org&myip=203.0.113.7"), "good 203.0.113.7\n");
  // The same address again is "nochg": the answer tells whether the stored value changed, not
  // whether the request was accepted.
  EXPECT_EQ(Ask("hostname=a.example.org&myip=203.0.113.7"), "nochg 203.0.113.7\n");
  // Names compare without regard to case, and a restart keeps the address.
  Restart();
  EXPECT_EQ(Ask("hostname=A.Example.ORG&myip=203.0.113.7"), "nochg 203.0.113.7\n");
  EXPECT_EQ(Ask("hostname=a.example.org&myip=203.0.113.8"), "good 203.0.113.8\n");
  EXPECT_NE(ReadFile(service_.state_path()).find("a.example.org=203.0.113.8"), std::string::npos);
}

TEST_F(UpdateServiceDyndnsTest, one_line_per_name_in_the_order_asked) {
  // The five names give five outcomes in turn: stored, fixed by the host, no dot, owned by another
  // account, stored. A refused name in the middle must not stop the ones behind it.
  EXPECT_EQ(Ask("hostname=b.example.org,trouble.example.org,nodot,other.example.org,a.example.org"
                "&myip=198.51.100.4"),
            "good 198.51.100.4\ndnserr\nnotfqdn\nnohost\ngood 198.51.100.4\n");
  // The same name twice: the second sees the first one's change.
  EXPECT_EQ(Ask("hostname=a.example.org,a.example.org&myip=198.51.100.5"), "good 198.51.100.5\nnochg 198.51.100.5\n");
}

TEST_F(UpdateServiceDyndnsTest, both_records_or_one_by_the_query_form) {
  // The address comes back in its shortest spelling: 2001:db8:0:0::1 is answered as 2001:db8::1.
  EXPECT_EQ(Ask("hostname=a.example.org&myip=192.0.2.1,2001:db8:0:0::1"), "good 192.0.2.1,2001:db8::1\n");
  // Only the AAAA record changes: the A record stays and counts as unchanged.
  EXPECT_EQ(Ask("hostname=a.example.org&myipv6=2001:db8::2"), "good 2001:db8::2\n");
  // Both values match what the two requests before left behind, the A record from the first and
  // the AAAA record from the second, so nothing changes.
  EXPECT_EQ(Ask("hostname=a.example.org&myip=192.0.2.1&myipv6=2001:db8::2"), "nochg 192.0.2.1,2001:db8::2\n");
  // "myip" takes an IPv6 address too and then touches the AAAA record alone.
  EXPECT_EQ(Ask("hostname=a.example.org&myip=2001:db8::3"), "good 2001:db8::3\n");
  const std::string state = ReadFile(service_.state_path());
  // IPv4 addresses are kept under [hosts] and IPv6 ones under [hosts6]. The A record still has the
  // value of the first request although three more came after it.
  EXPECT_NE(state.find("[hosts]\na.example.org=192.0.2.1"), std::string::npos) << state;
  EXPECT_NE(state.find("[hosts6]\na.example.org=2001:db8::3"), std::string::npos) << state;
}

TEST_F(UpdateServiceDyndnsTest, without_myip_the_callers_address_of_its_family) {
  EXPECT_EQ(Ask("hostname=a.example.org"), "good 127.0.0.1\n");
  // The connection itself is made over IPv6, so the caller's address is ::1 and is stored as an
  // AAAA record.
  EXPECT_EQ(Ask("hostname=b.example.org", "dyn", kDynPass, AF_INET6), "good ::1\n");
  EXPECT_NE(ReadFile(service_.state_path()).find("[hosts6]\nb.example.org=::1"), std::string::npos);
}

TEST_F(UpdateServiceDyndnsTest, the_protocols_own_refusals) {
  // 21 names, one above the limit of 20. The whole request is refused, yet each name still gets
  // its own "numhost" line.
  std::string many = "hostname=";
  for (int i = 0; i < 21; ++i) many += (i > 0 ? "," : "") + std::string("a.example.org");
  std::string many_lines;
  for (int i = 0; i < 21; ++i) many_lines += "numhost\n";
  const struct {
    const char *label;
    // The answer is compared as the whole body, so the number of lines counts too: two names with
    // a wrong password give two "badauth" lines, and a request without a name gives one "notfqdn".
    std::string query, user, pass, answer;
  } cases[] = {
      {"wrong password", "hostname=a.example.org,b.example.org", "dyn", "wrong", "badauth\nbadauth\n"},
      {"no such user", "hostname=a.example.org", "nobody", kDynPass, "badauth\n"},
      {"no name", "myip=192.0.2.1", "dyn", kDynPass, "notfqdn\n"},
      {"not a full name", "hostname=a", "dyn", kDynPass, "notfqdn\n"},
      {"unknown name", "hostname=z.example.org", "dyn", kDynPass, "nohost\n"},
      {"another account's name", "hostname=other.example.org", "dyn", kDynPass, "nohost\n"},
      {"web redirect", "hostname=web.example.org", "dyn", kDynPass, "nohost\n"},
      {"disabled host", "hostname=off.example.org", "dyn", kDynPass, "abuse\n"},
      {"banned account", "hostname=banned.example.org", "banned", "banned-pass", "abuse\n"},
      {"more than 20 names", many, "dyn", kDynPass, many_lines},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Ask(c.query, c.user, c.pass), c.answer);
  }
  // The state file must still read as empty: none of the refusals may have stored an address.
  EXPECT_EQ(ReadFile(service_.state_path()), "");
}

TEST_F(UpdateServiceDyndnsTest, an_account_fixes_every_answer) {
  for (const FixedAnswer &fixed : kFixedAnswers) {
    SCOPED_TRACE(fixed.answer);
    // x.example.org is in no section of the config and would otherwise be "nohost". It has to get
    // the account's fixed line as well, which shows that the fixed answer comes before the lookup
    // of names.
    const Reply reply = Send(NicUpdate("hostname=" + FixedHost(fixed) + ",x.example.org&myip=192.0.2.9",
                                       BasicAuth(FixedUser(fixed), "fixed")));
    ASSERT_EQ(HttpCode(reply.raw), fixed.http_code) << reply.raw;
    if (fixed.http_code == 200) {
      EXPECT_EQ(Body(reply.raw), std::string(fixed.line) + "\n" + fixed.line + "\n");
    }
    // HTTP requires a challenge with every 401, also when the code was fixed by the account.
    if (fixed.http_code == 401) {
      EXPECT_NE(reply.raw.find("\r\nWWW-Authenticate: Basic"), std::string::npos);
    }
  }
  EXPECT_EQ(ReadFile(service_.state_path()), "");
}

TEST_F(UpdateServiceDyndnsTest, requests_that_are_not_understood_get_an_http_error) {
  // Missing credentials are an HTTP 401 with a challenge, while wrong ones are answered "badauth"
  // under 200.
  const Reply no_auth = Send(NicUpdate("hostname=a.example.org", ""));
  EXPECT_EQ(HttpCode(no_auth.raw), 401);
  EXPECT_NE(no_auth.raw.find("\r\nWWW-Authenticate: Basic realm="), std::string::npos);
  EXPECT_EQ(HttpCode(Send(NicUpdate("hostname=a.example.org&myip=1.2.3", BasicAuth("dyn", kDynPass))).raw), 400);
  // Two addresses are accepted only when they are of different families; two IPv4 ones leave no
  // single value for the A record.
  EXPECT_EQ(HttpCode(Send(NicUpdate("hostname=a.example.org&myip=1.2.3.4,5.6.7.8", BasicAuth("dyn", kDynPass))).raw),
            400);
  EXPECT_EQ(HttpCode(Send(NicUpdate("hostname=a.example.org&myipv6=1.2.3.4", BasicAuth("dyn", kDynPass))).raw), 400);
  // The same login and host with a well-formed address succeed, so the 400s above came from the
  // addresses.
  EXPECT_EQ(Ask("hostname=a.example.org&myip=192.0.2.1", "dyn", kDynPass), "good 192.0.2.1\n");
  // The agent matches the pattern "BadClient*" from the config. Login and host are good, so the
  // agent alone causes the refusal.
  EXPECT_EQ(Body(Send(NicUpdate("hostname=a.example.org", BasicAuth("dyn", kDynPass), "BadClient 2")).raw),
            "badagent\n");
}

TEST_F(UpdateServiceDyndnsTest, the_log_names_the_request_and_never_the_password) {
  Ask("hostname=a.example.org,b.example.org&myip=192.0.2.1,2001:db8::1");
  const std::string log = ReadFile(service_.log_path());
  const std::size_t at = log.find("GET \"/nic/update\"");
  ASSERT_NE(at, std::string::npos) << log;
  // Cut down to the one line of this request, so that the parts checked below cannot be gathered
  // from different lines.
  const std::string line = log.substr(at, log.find('\n', at) - at);
  // "keys" lists the query's keys in the order sent, and the part behind the arrow joins the
  // answer's lines with ";", which keeps an answer for two names on one log line.
  for (const char *part :
       {"Host=\"members.example.org\"", "keys=\"hostname,myip\"", "user=\"dyn\"", "pass=***",
        "hostname=\"a.example.org,b.example.org\"", "myip=192.0.2.1,2001:db8::1",
        "agent=\"kivro-test/1.0 test@example.org\"", "-> \"good 192.0.2.1,2001:db8::1;good 192.0.2.1,2001:db8::1\""}) {
    EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
  }
  // Searches the whole log and not just the line above, so the password may not turn up anywhere
  // else either.
  EXPECT_EQ(log.find(kDynPass), std::string::npos);
}

TEST_F(UpdateServiceDyndnsTest, check_ip_page_names_the_caller_on_both_families) {
  for (const auto &[family, address] : {std::pair{AF_INET, "127.0.0.1"}, std::pair{AF_INET6, "::1"}}) {
    // Asks on the second port, which has to listen on both families as well. No login is sent.
    const Reply reply = Exchange(service_.port(1), "GET /checkip HTTP/1.1\r\nHost: checkip.example.org\r\n\r\n",
                                 std::chrono::seconds(30), family);
    EXPECT_EQ(HttpCode(reply.raw), 200);
    // The closing tag is part of the search, so the address must end exactly there and a longer
    // one does not match.
    EXPECT_NE(Body(reply.raw).find(std::string("Current IP Address: ") + address + "</body>"), std::string::npos)
        << reply.raw;
  }
}

}  // namespace
