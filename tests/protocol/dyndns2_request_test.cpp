// SPDX-License-Identifier: GPL-2.0-or-later
// The bytes of the dyndns2 update request, and the inputs it refuses.
#include "protocol/dyndns2_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

/// The inputs of one case, with names from a group text.
struct Inputs {
  // The defaults are a complete, valid set: built unchanged they give the first case of the
  // byte-for-byte test. A case therefore needs to state just what differs, and a refusal comes
  // from that one change.
  bool tls = true;
  std::string server = "members.dyndns.org";
  std::string path = "/nic/update";
  std::string group = "home.example.org";
  bool several = true;
  std::string ipv4 = "192.0.2.1";
  std::string ipv6;
  Ipv6Form form = Ipv6Form::kPair;
  std::string login = "alice";
  std::string password = "s3cret";
};

// Turns the strings of a case into the pointer struct the builder takes and returns the builder's
// result unchanged. The names object is static, so it is shared between calls and holds the names
// of the last one until it is filled again.
RequestResult Build(const Inputs &in, Dyndns2Request *request) {
  static UpdateNames names;
  // A group text that is not accepted must not leave names of an earlier call in the static
  // object. With the count at 0, "bad name" reaches the builder as no names and gives kNoNames.
  if (GroupModeNames(in.group.c_str(), &names, nullptr) != NamesResult::kOk) names.count = 0;
  // The pointers lead into the strings of in, which outlive the call below. The order must follow
  // the fields of Dyndns2Inputs, as the initializers are matched by position.
  const Dyndns2Inputs inputs{in.tls,           in.server.c_str(),  in.path.c_str(), &names,
                             in.several,       in.ipv4.c_str(),    in.ipv6.c_str(), in.form,
                             in.login.c_str(), in.password.c_str()};
  return BuildDyndns2Request(inputs, request);
}

/// The default inputs with one change.
template <typename Change>
Inputs With(Change change) {
  Inputs in;
  // The change gets the defaults by reference and may alter several fields, which the address
  // cases need.
  change(in);
  return in;
}

// Looks at the whole object, bytes behind the terminators and padding included. Clearing just the
// first byte of the strings would not pass, as the rest of a password could still be there.
bool AllZero(const Dyndns2Request &request) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(&request);
  for (std::size_t i = 0; i < sizeof request; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// Compares the target, host, URL and headers for requests that must be accepted. The target is the
// path, then hostname, then the addresses in the form chosen by Ipv6Form.
TEST(Dyndns2Request, target_and_headers_byte_for_byte) {
  struct Case {
    const char *what;
    Inputs in;
    const char *target;
    const char *host;
    const char *authorization;
  };
  // Commas between names and between addresses stay plain, while the colons of an IPv6 address
  // become %3A. Names lose blanks and a final dot, and addresses are put in standard form:
  // 2001:DB8:0::1 is sent as 2001:db8::1. The expected authorization differs just in the two cases
  // that change the login or the password.
  const Case cases[] = {
      {"one name, IPv4", Inputs{}, "/nic/update?hostname=home.example.org&myip=192.0.2.1", "members.dyndns.org",
       "Basic YWxpY2U6czNjcmV0"},
      {"several names joined by plain commas",
       With([](Inputs &in) { in.group = " a.example, b.example ,c.example. "; }),
       "/nic/update?hostname=a.example,b.example,c.example&myip=192.0.2.1", "members.dyndns.org",
       "Basic YWxpY2U6czNjcmV0"},
      {"a pair in myip", With([](Inputs &in) { in.ipv6 = "2001:DB8:0::1"; }),
       "/nic/update?hostname=home.example.org&myip=192.0.2.1,2001%3Adb8%3A%3A1", "members.dyndns.org",
       "Basic YWxpY2U6czNjcmV0"},
      {"IPv6 alone in myip", With([](Inputs &in) {
         // Without IPv4 the pair form puts the IPv6 address into myip alone, with no comma in
         // front.
         in.ipv4.clear();
         in.ipv6 = "2001:db8::1";
       }),
       "/nic/update?hostname=home.example.org&myip=2001%3Adb8%3A%3A1", "members.dyndns.org", "Basic YWxpY2U6czNjcmV0"},
      {"myipv6 beside myip", With([](Inputs &in) {
         in.ipv6 = "2001:db8::1";
         // The same two addresses as in the pair, but the IPv6 one gets a parameter of its own and
         // myip keeps the IPv4 one.
         in.form = Ipv6Form::kMyipv6;
       }),
       "/nic/update?hostname=home.example.org&myip=192.0.2.1&myipv6=2001%3Adb8%3A%3A1", "members.dyndns.org",
       "Basic YWxpY2U6czNjcmV0"},
      {"myipv6 alone", With([](Inputs &in) {
         // Here myip is left out altogether and not sent empty.
         in.ipv4.clear();
         in.ipv6 = "2001:db8::1";
         in.form = Ipv6Form::kMyipv6;
       }),
       "/nic/update?hostname=home.example.org&myipv6=2001%3Adb8%3A%3A1", "members.dyndns.org",
       "Basic YWxpY2U6czNjcmV0"},
      {"the IPv6 request of its own", With([](Inputs &in) {
         in.server = "ipv6.nsupdate.info";
         in.ipv4.clear();
         // A mapped address counts as IPv6 although it ends in an IPv4 form, and that dotted end
         // is kept in the target.
         in.ipv6 = "::ffff:192.0.2.9";
         in.form = Ipv6Form::kOwnRequest;
       }),
       "/nic/update?hostname=home.example.org&myip=%3A%3Affff%3A192.0.2.9", "ipv6.nsupdate.info",
       "Basic YWxpY2U6czNjcmV0"},
      {"a path with a query of its own", With([](Inputs &in) {
         in.server = "www.ovh.com";
         // The path has a question mark already, so hostname is joined with &. In the next case
         // the path ends in & and gets no second one, and its escape %41 is passed on as it is.
         in.path = "/nic/update?system=dyndns";
       }),
       "/nic/update?system=dyndns&hostname=home.example.org&myip=192.0.2.1", "www.ovh.com", "Basic YWxpY2U6czNjcmV0"},
      {"a path that ends its query", With([](Inputs &in) { in.path = "/u.php?k=%41&"; }),
       "/u.php?k=%41&hostname=home.example.org&myip=192.0.2.1", "members.dyndns.org", "Basic YWxpY2U6czNjcmV0"},
      {"plain HTTP, as Tls=N asks", With([](Inputs &in) { in.tls = false; }),
       "/nic/update?hostname=home.example.org&myip=192.0.2.1", "members.dyndns.org", "Basic YWxpY2U6czNjcmV0"},
      {"a server with a port", With([](Inputs &in) { in.server = "localhost:8443"; }),
       "/nic/update?hostname=home.example.org&myip=192.0.2.1", "localhost:8443", "Basic YWxpY2U6czNjcmV0"},
      {"an IPv6 server", With([](Inputs &in) { in.server = "[::1]:8443"; }),
       "/nic/update?hostname=home.example.org&myip=192.0.2.1", "[::1]:8443", "Basic YWxpY2U6czNjcmV0"},
      {"a bare IPv6 server", With([](Inputs &in) { in.server = "2001:db8::1"; }),
       "/nic/update?hostname=home.example.org&myip=192.0.2.1", "[2001:db8::1]", "Basic YWxpY2U6czNjcmV0"},
      {"a password with any bytes", With([](Inputs &in) { in.password = "p:ss&w=rd \xC3\xA9"; }),
       "/nic/update?hostname=home.example.org&myip=192.0.2.1", "members.dyndns.org", "Basic YWxpY2U6cDpzcyZ3PXJkIMOp"},
      {"an empty password", With([](Inputs &in) {
         // An empty password is accepted, and an @ in the login is too; a colon there is refused
         // in the test below.
         in.login = "u@example.org";
         in.password.clear();
       }),
       "/nic/update?hostname=home.example.org&myip=192.0.2.1", "members.dyndns.org", "Basic dUBleGFtcGxlLm9yZzo="},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Dyndns2Request request;
    ASSERT_EQ(Build(c.in, &request), RequestResult::kOk);
    EXPECT_STREQ(request.target, c.target);
    EXPECT_STREQ(request.host, c.host);
    // The URL must be the scheme, the host header and the target put together. This way a bare
    // IPv6 server is also shown to be in brackets there.
    EXPECT_EQ(std::string(request.url), std::string(c.in.tls ? "https://" : "http://") + c.host + c.target);
    EXPECT_STREQ(request.authorization, c.authorization);
    EXPECT_EQ(std::string(request.user_agent), std::string("Ovinta kivro/") + ClientVersion);
    // Nothing of the account in what may be logged or proxied in the clear.
    if (!c.in.password.empty()) {
      EXPECT_EQ(std::string(request.target).find(c.in.password), std::string::npos);
    }
    // This holds as long as no name, server or path in the table contains the login; a new case
    // has to keep to that.
    EXPECT_EQ(std::string(request.target).find(c.in.login), std::string::npos);
  }
}

// Makes one input wrong at a time and expects the matching result. A refused request must come
// back zeroed, so that a caller who overlooks the result has nothing to send.
TEST(Dyndns2Request, refuses_what_it_cannot_send_as_asked_and_keeps_nothing) {
  struct Case {
    const char *what;
    Inputs in;
    RequestResult result;
  };
  // The limits are tried from just outside: ports 0 and 65536, a path of kMaxUpdatePathLength + 1
  // characters counting its slash, and a login or password one character too long. Blanks, line
  // ends and text such as &myip= behind an address are refused because they would change the
  // request line or add parameters.
  const Case cases[] = {
      {"no server", With([](Inputs &in) { in.server.clear(); }), RequestResult::kBadServer},
      {"a scheme", With([](Inputs &in) { in.server = "https://example.org"; }), RequestResult::kBadServer},
      {"a path in the server", With([](Inputs &in) { in.server = "example.org/nic"; }), RequestResult::kBadServer},
      {"a space", With([](Inputs &in) { in.server = "example.org x"; }), RequestResult::kBadServer},
      {"port 0", With([](Inputs &in) { in.server = "example.org:0"; }), RequestResult::kBadServer},
      {"port 65536", With([](Inputs &in) { in.server = "example.org:65536"; }), RequestResult::kBadServer},
      {"no port after the colon", With([](Inputs &in) { in.server = "example.org:"; }), RequestResult::kBadServer},
      {"an open bracket", With([](Inputs &in) { in.server = "[::1"; }), RequestResult::kBadServer},
      {"no IPv6 address in brackets", With([](Inputs &in) { in.server = "[example]"; }), RequestResult::kBadServer},
      {"no path", With([](Inputs &in) { in.path.clear(); }), RequestResult::kBadPath},
      {"a relative path", With([](Inputs &in) { in.path = "nic/update"; }), RequestResult::kBadPath},
      {"a space in the path", With([](Inputs &in) { in.path = "/nic/update HTTP/1.0"; }), RequestResult::kBadPath},
      {"a line end in the path", With([](Inputs &in) { in.path = "/nic\r\nX: y"; }), RequestResult::kBadPath},
      {"a fragment", With([](Inputs &in) { in.path = "/nic#x"; }), RequestResult::kBadPath},
      {"a broken escape", With([](Inputs &in) { in.path = "/nic%4"; }), RequestResult::kBadPath},
      {"a path too long", With([](Inputs &in) { in.path = "/" + std::string(kMaxUpdatePathLength, 'p'); }),
       RequestResult::kBadPath},
      {"no names", With([](Inputs &in) { in.group = "bad name"; }), RequestResult::kNoNames},
      {"several names where one is taken", With([](Inputs &in) {
         // Two valid names, so that the refusal comes from the flag and not from the group text.
         in.group = "a.example,b.example";
         in.several = false;
       }),
       RequestResult::kSeveralNames},
      {"no address", With([](Inputs &in) { in.ipv4.clear(); }), RequestResult::kNoAddress},
      {"no IPv4 address", With([](Inputs &in) { in.ipv4 = "192.0.2"; }), RequestResult::kBadAddress},
      {"text behind the address", With([](Inputs &in) { in.ipv4 = "192.0.2.1&myip=6.6.6.6"; }),
       RequestResult::kBadAddress},
      {"IPv4 where IPv6 goes", With([](Inputs &in) { in.ipv6 = "192.0.2.1"; }), RequestResult::kBadAddress},
      {"IPv6 where IPv4 goes", With([](Inputs &in) { in.ipv4 = "2001:db8::1"; }), RequestResult::kBadAddress},
      {"IPv6 for an IPv4-only provider", With([](Inputs &in) {
         in.ipv6 = "2001:db8::1";
         // The address itself is valid; what is refused is sending it to a provider with no form
         // for it. It is not silently left out.
         in.form = Ipv6Form::kNone;
       }),
       RequestResult::kIpv6NotTaken},
      {"both where IPv6 needs a request of its own", With([](Inputs &in) {
         // The default IPv4 address is still set, which makes two addresses for a form that takes
         // one per request. With ipv4 cleared the same form is accepted in the test above.
         in.ipv6 = "2001:db8::1";
         in.form = Ipv6Form::kOwnRequest;
       }),
       RequestResult::kIpv6OwnRequest},
      {"a colon in the login", With([](Inputs &in) { in.login = "al:ice"; }), RequestResult::kLoginHasColon},
      {"a login too long", With([](Inputs &in) { in.login.assign(kMaxAccountTextLength + 1, 'l'); }),
       RequestResult::kAccountTooLong},
      {"a password too long", With([](Inputs &in) { in.password.assign(kMaxAccountTextLength + 1, 'p'); }),
       RequestResult::kAccountTooLong},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Dyndns2Request request;
    // Filled with x first, so that the zeros checked below must have been written by the builder
    // and cannot be what was there before.
    std::memset(&request, 'x', sizeof request);
    EXPECT_EQ(Build(c.in, &request), c.result);
    EXPECT_TRUE(AllZero(request));
  }
}

// Puts the inputs at their longest at the same time to show that the buffers of Dyndns2Request
// hold them, then wipes the result.
TEST(Dyndns2Request, longest_inputs_fit_and_wiping_clears_the_authorization) {
  Inputs in;
  // Three labels of 63, one of 61 and three dots make 253 characters, the longest host name in
  // text form; the port adds 6 more.
  in.server = std::string(63, 's') + "." + std::string(63, 's') + "." + std::string(63, 's') + "." +
              std::string(61, 's') + ":65535";
  // The slash counts, so this is a path of exactly kMaxUpdatePathLength characters.
  in.path = "/" + std::string(kMaxUpdatePathLength - 1, 'p');
  const std::string label(63, 'x');
  in.group.clear();
  for (int i = 0; i < kMaxUpdateNames; ++i) {
    // 59 letters and two digits make a last label of 61, and with the three labels of 63 and the
    // dots the name has 253 characters. The number is padded, as in 07, to keep the lengths equal,
    // and it makes the names differ.
    const std::string tail = std::string(59, 'a') + (i < 10 ? "0" : "") + std::to_string(i);
    in.group += (i > 0 ? "," : "") + label + "." + label + "." + label + "." + tail;
  }
  in.ipv4 = "255.255.255.255";
  in.ipv6 = "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.254";
  in.form = Ipv6Form::kMyipv6;
  in.login.assign(kMaxAccountTextLength, 'l');
  in.password.assign(kMaxAccountTextLength, 'p');
  Dyndns2Request request;
  ASSERT_EQ(Build(in, &request), RequestResult::kOk);
  const std::string target = request.target;
  // The 10 is the length of "?hostname=".
  EXPECT_EQ(target.substr(0, in.path.size() + 10), in.path + "?hostname=");
  EXPECT_NE(target.find("&myip=255.255.255.255&myipv6=ffff%3Affff%3Affff%3Affff%3Affff%3Affff%3Affff%3Afffe"),
            std::string::npos);
  // Less than the size and not equal to it, because the terminator needs a byte as well.
  EXPECT_LT(target.size(), sizeof request.target);
  EXPECT_EQ(std::string(request.host), in.server);
  EXPECT_EQ(std::string(request.url), "https://" + in.server + target);
  // The longest login and password fill this buffer to the last byte before the terminator, so it
  // has no room to spare if the account limit grows.
  EXPECT_EQ(std::string(request.authorization).size(), sizeof request.authorization - 1);

  // The buffers are full at this point, so bytes that the wipe missed would be seen.
  WipeDyndns2Request(&request);
  EXPECT_TRUE(AllZero(request));
}

// Checks how the addresses at hand are spread over requests, for providers that take both in one,
// IPv4 alone, or IPv6 through another server. An empty list is a valid plan: nothing can be sent.
TEST(Dyndns2Request, plan_sends_both_records_in_one_request_where_the_provider_takes_them) {
  struct Case {
    const char *provider;
    bool ipv4;
    bool ipv6;
    std::vector<std::string> sends;  // "server 4", "server 6", "server 46"
  };
  // For dyn an IPv6 address is dropped beside IPv4 and gives no request on its own. For nsupdate
  // and he it goes to a server of their own in a second request, after the IPv4 one, and the
  // server passed in is used for IPv4 alone.
  const Case cases[] = {
      {"strato", true, true, {"update.example 46"}},
      {"desec", true, true, {"update.example 46"}},
      {"desec", false, true, {"update.example 6"}},
      {"dyn", true, false, {"update.example 4"}},
      {"dyn", true, true, {"update.example 4"}},
      {"dyn", false, true, {}},
      {"nsupdate", true, true, {"update.example 4", "ipv6.nsupdate.info 6"}},
      {"nsupdate", false, true, {"ipv6.nsupdate.info 6"}},
      {"he", true, true, {"update.example 4", "dyn.dns.he.net 6"}},
      {"he", false, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.provider) + (c.ipv4 ? " 4" : "") + (c.ipv6 ? " 6" : ""));
    const Provider *provider = FindProvider(c.provider);
    // Asserted because the provider is dereferenced below; a name missing from the provider table
    // would crash the test otherwise.
    ASSERT_NE(provider, nullptr);
    // Room for two requests, the most that a plan in this table has. Entries from n on are not
    // read.
    Dyndns2Send sends[2];
    // The server given stands for the row's host or the profile's Server.
    const int n = PlanDyndns2Requests(*provider, "update.example", c.ipv4, c.ipv6, sends);
    std::vector<std::string> got;
    for (int i = 0; i < n; ++i)
      got.push_back(std::string(sends[i].server) + " " + (sends[i].ipv4 ? "4" : "") + (sends[i].ipv6 ? "6" : ""));
    // Comparing the whole lists checks the number, the order, the server and the families in one
    // step, for instance "update.example 46" for one request with both.
    EXPECT_EQ(got, c.sends);
  }
}

}  // namespace
