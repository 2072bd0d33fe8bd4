// SPDX-License-Identifier: GPL-2.0-or-later
// An address from the interface's prefix and a fixed suffix.
#include "platform/net/ipv6_suffix.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/net/ipv6_text.h"

namespace {

using net::Ipv6SuffixFault;
using testing_net::Address;
using testing_net::Text;

// Checks the steps from a suffix's text to a full address. ParseIpv6Suffix reads the text as a
// whole IPv6 address and refuses anything around it, such as spaces, brackets, a prefix length or
// a zone. CombineIpv6Suffix then takes the leading bits from one address and the rest from the
// other, and Ipv6SuffixPrefixLength says how many leading bits to count. A fault from either of
// the first two leaves the output as it was.
TEST(Ipv6Suffix, only_plain_address_text_is_a_suffix) {
  // Bits above the low 64 are no fault at this stage, as in 2001:db8::1234: the prefix length is
  // not known yet, and the surplus is cut when the two are combined.
  const struct {
    const char *text;
    Ipv6SuffixFault fault;
  } cases[] = {
      {"::1234", Ipv6SuffixFault::kNone},
      {"::a:b:c:d", Ipv6SuffixFault::kNone},
      {"::1:2:3:4:5", Ipv6SuffixFault::kNone},
      {"2001:db8::1234", Ipv6SuffixFault::kNone},
      {"::", Ipv6SuffixFault::kZero},
      {"", Ipv6SuffixFault::kNotAnAddress},
      {"1234", Ipv6SuffixFault::kNotAnAddress},
      {":1234", Ipv6SuffixFault::kNotAnAddress},
      {"::1234/64", Ipv6SuffixFault::kNotAnAddress},
      {"[::1234]", Ipv6SuffixFault::kNotAnAddress},
      {"::1234%lan0", Ipv6SuffixFault::kNotAnAddress},
      {" ::1234", Ipv6SuffixFault::kNotAnAddress},
      {"::1234 ", Ipv6SuffixFault::kNotAnAddress},
      {"::12345", Ipv6SuffixFault::kNotAnAddress},
      {"::g", Ipv6SuffixFault::kNotAnAddress},
      {"::1::2", Ipv6SuffixFault::kNotAnAddress},
  };
  for (const auto &c : cases) {
    in6_addr suffix{};
    EXPECT_EQ(net::ParseIpv6Suffix(c.text, &suffix), c.fault) << "\"" << c.text << "\"";
  }
  in6_addr untouched = Address("::77");
  EXPECT_EQ(net::ParseIpv6Suffix(nullptr, &untouched), Ipv6SuffixFault::kNotAnAddress);
  EXPECT_EQ(Text(untouched), "::77") << "a refused suffix leaves the record as it was";
}

TEST(Ipv6Suffix, the_prefix_bits_come_from_the_address_the_rest_from_the_suffix) {
  // At a length of 60 the fourth group is split: ff keeps its upper twelve bits and becomes f0,
  // while the suffix fills the lowest four. At 113 the suffix keeps 15 bits, so ffff becomes 7fff.
  // At 127 only the last bit is taken, so ::10 with ::1 gives ::11.
  const struct {
    const char *prefix;
    unsigned length;
    const char *suffix;
    Ipv6SuffixFault fault;
    const char *built;
  } cases[] = {
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", 64, "::1234", Ipv6SuffixFault::kNone, "2001:db8:1:2::1234"},
      {"2001:db8:1:2::10", 64, "::a:b:c:d", Ipv6SuffixFault::kNone, "2001:db8:1:2:a:b:c:d"},
      // A /64 takes only the low 64 bits, of a suffix as of a whole address.
      {"2001:db8:1:2::10", 64, "::1:a:b:c:d", Ipv6SuffixFault::kNone, "2001:db8:1:2:a:b:c:d"},
      {"2001:db8:1:2::10", 64, "2001:db8:9:9::1234", Ipv6SuffixFault::kNone, "2001:db8:1:2::1234"},
      // Lengths that are not a multiple of 8 or 16.
      {"2001:db8:1:2::10", 60, "::f:0:0:0:1234", Ipv6SuffixFault::kNone, "2001:db8:1:f::1234"},
      {"2001:db8:1:ff::10", 60, "::1234", Ipv6SuffixFault::kNone, "2001:db8:1:f0::1234"},
      {"2001:db8::10", 113, "::ffff", Ipv6SuffixFault::kNone, "2001:db8::7fff"},
      {"2001:db8:1:2::10", 48, "::5:0:0:0:1", Ipv6SuffixFault::kNone, "2001:db8:1:5::1"},
      {"2001:db8:1:2::10", 127, "::1", Ipv6SuffixFault::kNone, "2001:db8:1:2::11"},
      // The subnet's own address (all zero below the prefix) is refused.
      {"2001:db8:1:2::10", 64, "::1:0:0:0:0", Ipv6SuffixFault::kZero, nullptr},
      {"2001:db8:1:2::10", 128, "::1234", Ipv6SuffixFault::kNoRoom, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.prefix) + "/" + std::to_string(c.length) + " + " + c.suffix);
    // Filled with an address that no case builds, so that a refused combination can be seen to
    // have written nothing.
    in6_addr built = Address("::99");
    EXPECT_EQ(net::CombineIpv6Suffix(Address(c.prefix), c.length, Address(c.suffix), &built), c.fault);
    EXPECT_EQ(Text(built), c.built != nullptr ? c.built : "::99");
  }
}

TEST(Ipv6Suffix, an_address_handed_out_alone_counts_as_its_slash_64) {
  // Only 128 is changed, because it would leave no bits for a suffix and end in kNoRoom; shorter
  // lengths, even 112, pass through as they are.
  EXPECT_EQ(net::Ipv6SuffixPrefixLength(128), 64u);
  EXPECT_EQ(net::Ipv6SuffixPrefixLength(64), 64u);
  EXPECT_EQ(net::Ipv6SuffixPrefixLength(56), 56u);
  EXPECT_EQ(net::Ipv6SuffixPrefixLength(112), 112u);
}

}  // namespace
