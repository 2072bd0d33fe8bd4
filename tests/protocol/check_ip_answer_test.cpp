// SPDX-License-Identifier: GPL-2.0-or-later
// The address of a check-ip page, labelled or bare, HTML around it or not.
#include "protocol/check_ip_answer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using F = AddressFamily;
using R = CheckIpResult;

// Runs ReadCheckIpAddress over whole pages and compares both the result and the address text. A
// labelled address may have other text behind it, while a bare one must stand alone once tags and
// blanks are gone. Two bare addresses, or words around one, therefore give kNoAddress and not a
// guess. An address of the other family is told apart as kWrongFamily, and in both failures the
// text is empty.
TEST(CheckIpAnswer, reads_the_address_of_every_page_form) {
  struct Case {
    const char *what;
    std::string body;
    F want;
    R result;
    const char *address;
  };
  // Bodies with a zero byte are built with an explicit length, as a plain literal would end at the
  // zero: "2001:db8::1" is 11 bytes, and the zero and the x make 13. The literal "203.0." is split
  // after its zero because \0113 would be read as the octal escape \011 and a 3.
  const Case cases[] = {
      {"dyndns's page",
       "<html><head><title>Current IP Check</title></head><body>Current IP Address: 203.0.113.7</body></html>",
       F::kIpv4, R::kOk, "203.0.113.7"},
      {"the label in other case, no blank", "current ip address:203.0.113.7", F::kAny, R::kOk, "203.0.113.7"},
      {"the label and an IPv6 address", "<body>Current IP Address: 2001:DB8:0::1</body>", F::kIpv6, R::kOk,
       "2001:db8::1"},
      {"more text after the address", "Current IP Address: 203.0.113.7<br>Proxy: 198.51.100.1", F::kAny, R::kOk,
       "203.0.113.7"},
      {"a bare address", "203.0.113.7", F::kIpv4, R::kOk, "203.0.113.7"},
      {"a bare address and a line end", "  203.0.113.7\r\n", F::kAny, R::kOk, "203.0.113.7"},
      {"a bare IPv6 address", "2001:db8::a:1\n", F::kIpv6, R::kOk, "2001:db8::a:1"},
      {"a bare address in tags", "<html><body>\n  203.0.113.7\n</body></html>", F::kAny, R::kOk, "203.0.113.7"},
      {"lines before a bare address", std::string(5000, '\n') + "203.0.113.7", F::kAny, R::kOk, "203.0.113.7"},
      {"a mapped address is IPv6", "::ffff:203.0.113.7", F::kAny, R::kOk, "::ffff:203.0.113.7"},
      {"IPv6 where IPv4 was asked for", "2001:db8::1", F::kIpv4, R::kWrongFamily, ""},
      {"IPv4 where IPv6 was asked for", "Current IP Address: 203.0.113.7", F::kIpv6, R::kWrongFamily, ""},
      {"an empty page", "", F::kAny, R::kNoAddress, ""},
      {"a page without an address", "<html><body>Service unavailable</body></html>", F::kAny, R::kNoAddress, ""},
      {"the label and nothing", "Current IP Address: </body>", F::kAny, R::kNoAddress, ""},
      {"five parts", "Current IP Address: 203.0.113.7.5", F::kAny, R::kNoAddress, ""},
      {"a part past 255", "Current IP Address: 203.0.113.256", F::kAny, R::kNoAddress, ""},
      {"three parts", "203.0.113", F::kAny, R::kNoAddress, ""},
      {"two addresses", "203.0.113.7 198.51.100.1", F::kAny, R::kNoAddress, ""},
      {"two addresses in tags", "<p>203.0.113.7</p><p>198.51.100.1</p>", F::kAny, R::kNoAddress, ""},
      {"words and an address", "Your address is 203.0.113.7", F::kAny, R::kNoAddress, ""},
      {"a tag that does not close", "<html 203.0.113.7", F::kAny, R::kNoAddress, ""},
      {"a zero byte in the address",
       std::string("203.0.\0"
                   "113.7",
                   12),
       F::kAny, R::kNoAddress, ""},
      {"a zero byte in the label", std::string("Current IP\0Address: 203.0.113.7", 31), F::kAny, R::kNoAddress, ""},
      {"a zero byte behind a bare address", std::string("2001:db8::1\0x", 13), F::kAny, R::kNoAddress, ""},
      {"a token too long", std::string(100, '1'), F::kAny, R::kNoAddress, ""},
      {"a zone", "fe80::1%eth0", F::kAny, R::kNoAddress, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    char address[kCheckIpAddressSize];
    // The x bytes make leftovers visible: a failing call has to write an empty string itself, or
    // the comparison below sees the filling.
    std::memset(address, 'x', sizeof address);
    EXPECT_EQ(ReadCheckIpAddress(c.body.data(), c.body.size(), c.want, address), c.result);
    EXPECT_STREQ(address, c.address);
  }
}

TEST(CheckIpAnswer, reads_only_the_bytes_it_is_given) {
  const char page[] = "203.0.113.77";
  char address[kCheckIpAddressSize];
  ASSERT_EQ(ReadCheckIpAddress(page, 11, F::kAny, address), R::kOk);
  EXPECT_STREQ(address, "203.0.113.7");
}

}  // namespace
