// SPDX-License-Identifier: GPL-2.0-or-later
// The Local source's IPv6 address in one call, on lan0 in the test's own
// namespace: the chosen address, the suffix on the current prefix, the
// previous record kept, and the refusals named when none qualifies.
#include "platform/net/ipv6_local_address.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/platform/net/veth_fixture.h"

namespace {

using net::Ipv6LocalAnswer;
using net::Ipv6LocalQuery;
using net::Ipv6SuffixFault;
using testing_net::Shell;

class Ipv6LocalAddressTest : public testing_net::VethTest {
 protected:
  /// The record's address for the query on lan0; empty when there is none.
  std::string Record(Ipv6LocalQuery query) {
    query.interface_name = "lan0";
    net::QueryIpv6LocalAddress(query, &answer_);
    return answer_.address;
  }
  std::string Refusals() {
    char text[512];
    net::DescribeIpv6Refusals(answer_, net::Ipv6RefusalName, text, sizeof text);
    return text;
  }
  Ipv6LocalAnswer answer_;
};

TEST_F(Ipv6LocalAddressTest, a_suffix_follows_the_interfaces_prefix_when_it_changes) {
  Up();
  ASSERT_EQ(Shell("ip -6 addr add 2001:db8:1:0:aaaa:bbbb:cccc:dddd/64 dev lan0 nodad"), 0);
  EXPECT_EQ(Record({.suffix = "::1234"}), "2001:db8:1::1234") << Refusals();
  EXPECT_EQ(Record({.suffix = "::a:b:c:d"}), "2001:db8:1:0:a:b:c:d");
  EXPECT_EQ(Record({}), "2001:db8:1:0:aaaa:bbbb:cccc:dddd") << "without a suffix, the address itself";

  // The prefix changes overnight: the old address goes, a new one comes.
  ASSERT_EQ(Shell("ip -6 addr del 2001:db8:1:0:aaaa:bbbb:cccc:dddd/64 dev lan0"), 0);
  ASSERT_EQ(Shell("ip -6 addr add 2001:db8:77:0:aaaa:bbbb:cccc:dddd/64 dev lan0 nodad"), 0);
  EXPECT_EQ(Record({.previous = "2001:db8:1::1234", .suffix = "::1234"}), "2001:db8:77::1234") << Refusals();

  // An address handed out alone (a /128, as DHCPv6 does) gives its /64.
  ASSERT_EQ(Shell("ip -6 addr del 2001:db8:77:0:aaaa:bbbb:cccc:dddd/64 dev lan0"), 0);
  ASSERT_EQ(Shell("ip -6 addr add 2001:db8:88::99/128 dev lan0 nodad"), 0);
  EXPECT_EQ(Record({.suffix = "::1234"}), "2001:db8:88::1234");
}

TEST_F(Ipv6LocalAddressTest, the_prefix_that_built_the_previous_record_is_kept_while_it_qualifies) {
  Up();
  ASSERT_EQ(Shell("ip -6 addr add 2001:db8:1::10/64 dev lan0 nodad preferred_lft 3000 valid_lft 6000"), 0);
  ASSERT_EQ(Shell("ip -6 addr add 2001:db8:2::10/64 dev lan0 nodad"), 0);
  EXPECT_EQ(Record({.suffix = "::1234"}), "2001:db8:2::1234") << "the longer lifetime";
  EXPECT_EQ(Record({.previous = "2001:db8:1::1234", .suffix = "::1234"}), "2001:db8:1::1234") << Refusals();
  EXPECT_EQ(Record({.previous = "2001:db8:1::10"}), "2001:db8:1::10") << "the same without a suffix";
  // A previous text that is no address is no previous address.
  EXPECT_EQ(Record({.previous = "garbage"}), "2001:db8:2::10");
  ASSERT_EQ(Shell("ip -6 addr change 2001:db8:1::10/64 dev lan0 nodad preferred_lft 0 valid_lft 6000"), 0);
  EXPECT_EQ(Record({.previous = "2001:db8:1::1234", .suffix = "::1234"}), "2001:db8:2::1234") << Refusals();
}

TEST_F(Ipv6LocalAddressTest, none_qualifies_and_every_candidate_says_why) {
  Up();
  ASSERT_EQ(Shell("ip -6 addr add fd00:1::1/64 dev lan0 nodad"), 0);
  ASSERT_EQ(Shell("ip -6 addr add 2001:db8:3::1/64 dev lan0 nodad preferred_lft 0 valid_lft forever"), 0);
  EXPECT_EQ(Record({.suffix = "::1234"}), "");
  EXPECT_EQ(answer_.error, 0);
  EXPECT_EQ(answer_.chosen, -1);
  EXPECT_EQ(answer_.suffix_fault, Ipv6SuffixFault::kNone);
  const std::string refusals = Refusals();
  EXPECT_NE(refusals.find("fd00:1::1 (unique local, fc00::/7)"), std::string::npos) << refusals;
  EXPECT_NE(refusals.find("2001:db8:3::1 (deprecated, preferred lifetime over)"), std::string::npos) << refusals;
  EXPECT_NE(refusals.find("fe80:"), std::string::npos) << "the kernel's link-local address: " << refusals;

  // A text too short for all keeps whole entries only.
  char small[60];
  const std::size_t length = net::DescribeIpv6Refusals(answer_, net::Ipv6RefusalName, small, sizeof small);
  EXPECT_EQ(length, std::strlen(small));
  EXPECT_LT(length, sizeof small);
  EXPECT_EQ(std::string(small).back(), ')') << small;
}

TEST_F(Ipv6LocalAddressTest, a_bad_suffix_or_interface_is_told_apart_from_no_address) {
  Up();
  ASSERT_EQ(Shell("ip -6 addr add 2001:db8:1::10/64 dev lan0 nodad"), 0);
  EXPECT_EQ(Record({.suffix = "::1234/64"}), "");
  EXPECT_EQ(answer_.suffix_fault, Ipv6SuffixFault::kNotAnAddress);
  EXPECT_EQ(Record({.suffix = "::1:0:0:0:0"}), "") << "nothing below a /64";
  EXPECT_EQ(answer_.suffix_fault, Ipv6SuffixFault::kZero);
  EXPECT_GE(answer_.chosen, 0) << "the address was there; the suffix was the fault";

  net::QueryIpv6LocalAddress({.interface_name = "lan9"}, &answer_);
  EXPECT_EQ(answer_.error, ENODEV);
  EXPECT_STREQ(answer_.address, "");
}

}  // namespace
