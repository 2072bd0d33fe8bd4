// SPDX-License-Identifier: GPL-2.0-or-later
// Every form a provider's Server may take, and the authority a URL and a
// Host header carry for it; the forms that are none, refused whole.
#include "state/server_authority.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ServerAuthority, takes_each_form_curls_users_write_and_brackets_an_ipv6_address) {
  const struct {
    const char *text;
    const char *authority;  // "" for a text that is refused
  } cases[] = {
      {"members.dyndns.org", "members.dyndns.org"},
      {"members.dyndns.org:8443", "members.dyndns.org:8443"},
      {"members.dyndns.org.", "members.dyndns.org."},
      {"203.0.113.7", "203.0.113.7"},
      {"203.0.113.7:443", "203.0.113.7:443"},
      {"[2001:db8::1]:8443", "[2001:db8::1]:8443"},
      {"[::1]", "[::1]"},
      {"[::ffff:192.0.2.1]:1", "[::ffff:192.0.2.1]:1"},
      // A bare IPv6 address takes no port: its last group is part of it.
      {"::1", "[::1]"},
      {"2001:db8::1", "[2001:db8::1]"},
      {"2001:db8::1:8443", "[2001:db8::1:8443]"},
      {"localhost:65535", "localhost:65535"},
      // Refused.
      {"", ""},
      {"[::1", ""},
      {"[2001:db8::1:8443", ""},
      {"::1]", ""},
      {"[::1]]", ""},
      {"[::1]x", ""},
      {"[::1]:", ""},
      {"[::1]:0", ""},
      {"[::1]:65536", ""},
      {"[::1]:80x", ""},
      {"[::1]:080", ""},
      {"[::1]:+80", ""},
      {"[]", ""},
      {"[example.org]", ""},
      {"[192.0.2.1]", ""},
      {"fe80::1%eth0", ""},
      {"2001:db8::g", ""},
      {"::1:", ""},
      {"example.org:", ""},
      {"example.org:0", ""},
      {"example.org:65536", ""},
      {"example.org:http", ""},
      {"example.org:80:80", ""},
      {"two words", ""},
      {"https://example.org", ""},
      {"example.org/nic", ""},
      {"-example.org", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    char out[300];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(ServerAuthority(c.text, out, sizeof out), c.authority[0] != '\0');
    EXPECT_STREQ(out, c.authority);
  }
}

TEST(ServerAuthority, an_authority_that_does_not_fit_is_refused_and_leaves_nothing) {
  char out[6];
  EXPECT_TRUE(ServerAuthority("::1", out, sizeof out));
  EXPECT_STREQ(out, "[::1]");
  char small[5];
  std::memset(small, 'x', sizeof small);
  EXPECT_FALSE(ServerAuthority("::1", small, sizeof small));
  EXPECT_STREQ(small, "");
  EXPECT_FALSE(ServerAuthority("localhost:8443", small, sizeof small));
  EXPECT_STREQ(small, "");
}

}  // namespace
