// SPDX-License-Identifier: GPL-2.0-or-later
// The status of every kind of update, in the client's exact request form.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/percent_encoding.h"
#include "tests/tools/service_fixture.h"

namespace {

// Sends updates in the client's form and checks the number behind "status=", or an HTTP 400 where
// the request itself is malformed. Each StatusCase describes one refusal and is sent through
// Update; requests that need an exact spelling are built by hand and sent with Send, and StatusOf
// or HttpCode then reads the reply. Many tests send several updates in a row and rely on the
// address stored by the one before: 1 means changed and 0 already set for a host, 11 and 12 the
// same for a group.
struct StatusCase {
  const char *label;
  std::string user;
  std::string pass;
  const char *key;  // "host" or "groupname"
  const char *name;
  const char *ip;
  const char *agent;
  int status;
};

// Some cases break two rules at once and thereby fix the order of the checks. A refused agent
// answers 99 even with a wrong password; a wrong password answers 3 even for a banned account; and
// a host of another account answers 2 even when it is disabled, so a user learns nothing about
// hosts that are not his.
std::vector<StatusCase> RefusalCases() {
  // An agent that is not refused, used wherever the agent is not what the case is about.
  const char *ok = "OS/2 QEV 1.0.0";
  return {
      {"wrong password", "demo", "wrong", "host", "home.example.org", "8.8.8.8", ok, 3},
      {"empty password", "demo", "", "host", "home.example.org", "8.8.8.8", ok, 3},
      {"another account's password", "demo", kOtherPass, "host", "home.example.org", "8.8.8.8", ok, 3},
      {"unknown user", "nobody", kDemoPass, "host", "home.example.org", "8.8.8.8", ok, 4},
      {"user name differs in case", "Demo", kDemoPass, "host", "home.example.org", "8.8.8.8", ok, 4},
      {"unknown host", "demo", kDemoPass, "host", "nowhere.example.org", "8.8.8.8", ok, 2},
      {"host of another account", "demo", kDemoPass, "host", "other.example.org", "8.8.8.8", ok, 2},
      {"disabled host of another account", "other", kOtherPass, "host", "off.example.org", "8.8.8.8", ok, 2},
      {"unknown group", "demo", kDemoPass, "groupname", "strangers", "8.8.8.8", ok, 10},
      {"group of another account", "demo", kDemoPass, "groupname", "othergroup", "8.8.8.8", ok, 10},
      {"banned account", "banned", kBannedPass, "host", "banned.example.org", "8.8.8.8", ok, 6},
      {"banned account, wrong password", "banned", "wrong", "host", "banned.example.org", "8.8.8.8", ok, 3},
      {"disabled host", "demo", kDemoPass, "host", "off.example.org", "8.8.8.8", ok, 8},
      {"web redirect", "demo", kDemoPass, "host", "web.example.org", "8.8.8.8", ok, 9},
      {"refused agent", "demo", kDemoPass, "host", "home.example.org", "8.8.8.8", "OS/2 QEV 0.9.1", 99},
      {"refused agent, wrong password", "demo", "wrong", "host", "home.example.org", "8.8.8.8", "BadClient/2", 99},
      {"private 10/8", "strict", kStrictPass, "host", "strict.example.org", "10.1.2.3", ok, 7},
      {"private 172.16/12 low", "strict", kStrictPass, "host", "strict.example.org", "172.16.0.1", ok, 7},
      {"private 172.16/12 high", "strict", kStrictPass, "host", "strict.example.org", "172.31.255.254", ok, 7},
      {"private 192.168/16", "strict", kStrictPass, "host", "strict.example.org", "192.168.1.1", ok, 7},
      {"loopback", "strict", kStrictPass, "host", "strict.example.org", "127.0.0.1", ok, 7},
      {"link-local", "strict", kStrictPass, "host", "strict.example.org", "169.254.10.1", ok, 7},
      {"shared 100.64/10", "strict", kStrictPass, "host", "strict.example.org", "100.127.0.1", ok, 7},
      {"this network", "strict", kStrictPass, "host", "strict.example.org", "0.0.0.0", ok, 7},
      {"private address for a group", "strict", kStrictPass, "groupname", "strictgroup", "10.0.0.1", ok, 7},
  };
}

class UpdateServiceStatusTest : public UpdateServiceTest {};

TEST_F(UpdateServiceStatusTest, refusals_answer_their_status_and_change_nothing) {
  for (const StatusCase &c : RefusalCases()) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Update(c.user, c.pass, c.key, c.name, c.ip, c.agent), c.status);
  }
  // Nothing above may have stored an address: the first real update changes it.
  EXPECT_EQ(Update("demo", kDemoPass, "host", "home.example.org", "8.8.8.8"), 1);
  // The same holds for "strict", whose refused private addresses must not have been stored either.
  EXPECT_EQ(Update("strict", kStrictPass, "host", "strict.example.org", "8.8.8.8"), 1);
}

TEST_F(UpdateServiceStatusTest, public_addresses_next_to_private_ranges_are_accepted) {
  for (const char *ip : {"172.32.0.1", "172.15.255.255", "100.128.0.1", "100.63.255.255", "192.169.0.1", "11.0.0.1",
                         "169.255.0.1", "126.255.255.255"}) {
    SCOPED_TRACE(ip);
    EXPECT_EQ(Update("strict", kStrictPass, "host", "strict.example.org", ip), 1);
  }
}

TEST_F(UpdateServiceStatusTest, account_allowing_private_addresses_takes_them) {
  // The "strict" account gets 7 for the same kinds of address, so the permission belongs to the
  // account. The second address differs from the first, hence 1 again.
  EXPECT_EQ(Update("demo", kDemoPass, "host", "home.example.org", "192.168.7.7"), 1);
  EXPECT_EQ(Update("demo", kDemoPass, "host", "home.example.org", "127.0.0.1"), 1);
}

TEST_F(UpdateServiceStatusTest, host_is_set_once_then_already_set_until_address_changes) {
  EXPECT_EQ(Update("demo", kDemoPass, "host", "home.example.org", "203.0.113.5"), 1);
  EXPECT_EQ(Update("demo", kDemoPass, "host", "home.example.org", "203.0.113.5"), 0);
  // Host names compare without regard to case, unlike user names, where "Demo" is refused with 4.
  EXPECT_EQ(Update("demo", kDemoPass, "host", "HOME.Example.org", "203.0.113.5"), 0);
  EXPECT_EQ(Update("demo", kDemoPass, "host", "home.example.org", "203.0.113.6"), 1);
  // Another host of the account has its own address.
  EXPECT_EQ(Update("demo", kDemoPass, "host", "office.example.org", "203.0.113.6"), 1);
}

TEST_F(UpdateServiceStatusTest, group_update_sets_every_host_of_the_group) {
  EXPECT_EQ(Update("demo", kDemoPass, "groupname", "family", "198.51.100.1"), 11);
  EXPECT_EQ(Update("demo", kDemoPass, "groupname", "family", "198.51.100.1"), 12);
  // The group update wrote to the hosts themselves, so each of them now answers 0 when asked
  // alone.
  EXPECT_EQ(Update("demo", kDemoPass, "host", "home.example.org", "198.51.100.1"), 0);
  EXPECT_EQ(Update("demo", kDemoPass, "host", "office.example.org", "198.51.100.1"), 0);

  // One host moved on its own: the group is no longer all set.
  EXPECT_EQ(Update("demo", kDemoPass, "host", "office.example.org", "198.51.100.2"), 1);
  // One differing host is enough for 11, although home.example.org already has this address.
  EXPECT_EQ(Update("demo", kDemoPass, "groupname", "family", "198.51.100.1"), 11);
  EXPECT_EQ(Update("demo", kDemoPass, "host", "office.example.org", "198.51.100.1"), 0);
}

TEST_F(UpdateServiceStatusTest, missing_ip_takes_the_callers_address) {
  // The caller is on the loopback: an account that allows it gets it stored ...
  const std::string query = "/update.php?username=demo&pass=" + PercentEncoded(kDemoPass) + "&host=home.example.org";
  EXPECT_EQ(StatusOf(Send(ClientRequest(query)).raw), 1);
  EXPECT_EQ(Update("demo", kDemoPass, "host", "home.example.org", "127.0.0.1"), 0);
  // An empty "ip=" counts as a missing one and not as a malformed address.
  EXPECT_EQ(StatusOf(Send(ClientRequest(query + "&ip=")).raw), 0);
  // ... one that does not gets 7.
  EXPECT_EQ(StatusOf(Send(ClientRequest("/update.php?username=strict&pass=" + PercentEncoded(kStrictPass) +
                                        "&host=strict.example.org"))
                         .raw),
            7);
}

TEST_F(UpdateServiceStatusTest, answer_is_http_with_status_first_and_once_in_the_body) {
  const Reply reply = Send(ClientRequest("/update.php?username=demo&pass=" + PercentEncoded(kDemoPass) +
                                         "&host=home.example.org&ip=8.8.4.4"));
  EXPECT_EQ(HttpCode(reply.raw), 200);
  const std::string body = Body(reply.raw);
  // The status has to be the first thing in the body, with its own line end.
  EXPECT_EQ(body.rfind("status=1\n", 0), 0u) << body;
  // The first and the last match are at the same place, so the text occurs once in the whole
  // reply, headers included.
  EXPECT_EQ(reply.raw.find("status="), reply.raw.rfind("status="));
}

// Values reach the service exactly as the user typed them, whatever they hold.
TEST_F(UpdateServiceStatusTest, percent_encoded_values_are_decoded_once) {
  EXPECT_EQ(Update(kOddUser, kOddPass, "host", "odd.example.org", "8.8.8.8"), 1);
  // Decoding twice would turn "%2525" into "%".
  EXPECT_EQ(Update(kOddUser, "p&a=s s%+?#", "host", "odd.example.org", "8.8.8.8"), 3);
  // A name may be encoded too.
  EXPECT_EQ(StatusOf(Send(ClientRequest("/update.php?username=demo&pass=" + PercentEncoded(kDemoPass) +
                                        "&host=%68ome.example.org&ip=8.8.8.8"))
                         .raw),
            1);
}

TEST_F(UpdateServiceStatusTest, plus_sign_is_a_plus_not_a_space) {
  // kOddPass holds a '+'; sent raw it must still match, and a space sent as '+' must not.
  const std::string raw_plus = PercentEncoded(kOddPass);
  std::string with_literal_plus;
  // Puts a bare "+" for every "%2B" and leaves the other escapes alone. The i += 2 together with
  // the loop's own step passes over all three characters. Near the end compare looks at the
  // shorter rest, which cannot match, so nothing is read past the text.
  for (std::size_t i = 0; i < raw_plus.size(); ++i) {
    if (raw_plus.compare(i, 3, "%2B") == 0) {
      with_literal_plus += '+';
      i += 2;
    } else {
      with_literal_plus += raw_plus[i];
    }
  }
  // The password key comes last so that each spelling can simply be appended.
  const std::string base =
      "/update.php?username=" + PercentEncoded(kOddUser) + "&host=odd.example.org&ip=9.9.9.9&pass=";
  EXPECT_EQ(StatusOf(Send(ClientRequest(base + with_literal_plus)).raw), 1);
  std::string space_as_plus = raw_plus;
  // Changes the first encoded space only. The password must hold a space: without one find returns
  // npos and replace throws.
  space_as_plus.replace(space_as_plus.find("%20"), 3, "+");
  // The "+" stays a plus, so the password no longer matches and the answer is 3.
  EXPECT_EQ(StatusOf(Send(ClientRequest(base + space_as_plus)).raw), 3);
}

struct BadRequestCase {
  const char *label;
  std::string query;
};

TEST_F(UpdateServiceStatusTest, malformed_updates_get_http_400_without_a_status) {
  // The login is good, so in the cases built on it the rest of the query is what leads to the 400.
  const std::string login = "username=demo&pass=" + PercentEncoded(kDemoPass);
  // Addresses are read strictly: four decimal parts up to 255 with no leading zero, sign or space.
  // "%3A%3A1" is "::1" and "%2B" a plus once decoded. The escapes must be complete and hexadecimal
  // and may not give a zero byte, a key may come only once, and exactly one of host and group has
  // to be named.
  const std::vector<BadRequestCase> cases = {
      {"three parts", login + "&host=home.example.org&ip=1.2.3"},
      {"five parts", login + "&host=home.example.org&ip=1.2.3.4.5"},
      {"part above 255", login + "&host=home.example.org&ip=256.1.1.1"},
      {"leading zero", login + "&host=home.example.org&ip=01.2.3.4"},
      {"letters", login + "&host=home.example.org&ip=a.b.c.d"},
      {"trailing space", login + "&host=home.example.org&ip=1.2.3.4%20"},
      {"empty part", login + "&host=home.example.org&ip=1..2.3"},
      {"no address text", login + "&host=home.example.org&ip=---"},
      {"IPv6", login + "&host=home.example.org&ip=%3A%3A1"},
      {"sign", login + "&host=home.example.org&ip=%2B1.2.3.4"},
      {"broken escape", "username=demo&pass=%G1&host=home.example.org"},
      {"cut escape", "username=demo&pass=abc%4&host=home.example.org"},
      {"escaped zero byte", "username=demo%00&pass=x&host=home.example.org"},
      {"key twice", login + "&host=home.example.org&host=other.example.org"},
      {"neither host nor group", login + "&ip=1.2.3.4"},
      {"host and group", login + "&host=home.example.org&groupname=family"},
  };
  for (const BadRequestCase &c : cases) {
    SCOPED_TRACE(c.label);
    const Reply reply = Send(ClientRequest("/update.php?" + c.query));
    EXPECT_EQ(HttpCode(reply.raw), 400) << reply.raw;
    // A malformed request must not look like the result of an update.
    EXPECT_EQ(reply.raw.find("status="), std::string::npos) << reply.raw;
  }
  // Answers 1 and not 0, so none of the requests above stored an address for this host, not even
  // the one that carried 1.2.3.4.
  EXPECT_EQ(Update("demo", kDemoPass, "host", "home.example.org", "1.2.3.4"), 1);
}

TEST_F(UpdateServiceStatusTest, ordinary_http_form_with_basic_authorization) {
  // A peer client's form: relative URL, Host header, CR LF, credentials in the header.
  auto request = [](const std::string &credentials, const std::string &query) {
    // GLib allocates the encoded text, so it is copied and then freed before the request is put
    // together.
    gchar *encoded_text = g_base64_encode(reinterpret_cast<const guchar *>(credentials.data()), credentials.size());
    const std::string encoded = encoded_text;
    g_free(encoded_text);
    return "GET /update.php?" + query + " HTTP/1.1\r\nHost: localhost\r\nAuthorization: Basic " + encoded +
           "\r\nUser-Agent: peer-client/3.0\r\nConnection: close\r\n\r\n";
  };
  EXPECT_EQ(StatusOf(Send(request(std::string("demo:") + kDemoPass, "host=home.example.org&ip=5.5.5.5")).raw), 1);
  // The second request gets 0, so a login in the header leads to the same stored address as
  // before.
  EXPECT_EQ(StatusOf(Send(request(std::string("demo:") + kDemoPass, "host=home.example.org&ip=5.5.5.5")).raw), 0);
  // The address is new, yet the answer is 3: the password is checked before the address matters.
  EXPECT_EQ(StatusOf(Send(request("demo:wrong", "host=home.example.org&ip=5.5.5.6")).raw), 3);
  // The password is everything behind the first colon.
  EXPECT_EQ(StatusOf(Send(request(std::string(kOddUser) + ":" + kOddPass, "host=odd.example.org&ip=5.5.5.5")).raw), 1);
  const Reply broken = Send("GET /update.php?host=home.example.org HTTP/1.0\r\nAuthorization: Basic !!!\r\n\r\n");
  // Credentials that are not Base64 make the request malformed, which is a 400 and not status 3
  // for a wrong password.
  EXPECT_EQ(HttpCode(broken.raw), 400);
}

}  // namespace
