// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the kernel's address messages into candidates, from crafted bytes.
#include "platform/net/ipv6_candidate.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/net/address_message.h"
#include "tests/platform/net/ipv6_text.h"

namespace {

using testing_net::AddressMessage;
using testing_net::Text;

// Checks how ParseIpv6AddressMessage turns one rtnetlink address message into an Ipv6Candidate.
// AddressMessage builds the bytes: its constructor takes the message type, family and, if given,
// the interface index, and the chained calls add the fixed record's fields and the attributes. The
// parser gets the data with its length and answers true or false; the last test also checks that a
// refusal leaves the caller's candidate alone.
TEST(Ipv6CandidateMessage, reads_address_scope_full_flags_and_lifetimes) {
  // The record's flags field has eight bits and cannot hold IFA_F_MANAGETEMPADDR, so the two
  // sources differ on purpose: only a parser that prefers the attribute sees both flags.
  const AddressMessage m = AddressMessage(RTM_NEWADDR, AF_INET6, 7)
                               .Record(RT_SCOPE_UNIVERSE, IFA_F_TEMPORARY, 56)
                               .Address("2001:db8:1::aaaa")
                               .Flags(IFA_F_TEMPORARY | IFA_F_MANAGETEMPADDR)
                               .Lifetimes(600, 7200);
  net::Ipv6Candidate c;
  ASSERT_TRUE(net::ParseIpv6AddressMessage(m.data(), m.length(), &c));
  EXPECT_EQ(Text(c.address), "2001:db8:1::aaaa");
  EXPECT_EQ(c.interface_index, 7);
  EXPECT_EQ(c.prefix_length, 56u);
  EXPECT_EQ(c.scope, static_cast<unsigned>(RT_SCOPE_UNIVERSE));
  EXPECT_EQ(c.flags, static_cast<std::uint32_t>(IFA_F_TEMPORARY | IFA_F_MANAGETEMPADDR))
      << "IFA_FLAGS holds the bits above the record's eight";
  EXPECT_EQ(c.preferred_seconds, 600u);
  EXPECT_EQ(c.valid_seconds, 7200u);
}

TEST(Ipv6CandidateMessage, without_the_extra_attributes_the_record_and_forever_serve) {
  // A removal is read just like an addition. With no flags attribute the record's eight bits are
  // the flags, and with no lifetimes the address counts as preferred forever.
  const AddressMessage m =
      AddressMessage(RTM_DELADDR, AF_INET6).Record(RT_SCOPE_LINK, IFA_F_PERMANENT).Address("fe80::1");
  net::Ipv6Candidate c;
  ASSERT_TRUE(net::ParseIpv6AddressMessage(m.data(), m.length(), &c));
  EXPECT_EQ(c.flags, static_cast<std::uint32_t>(IFA_F_PERMANENT));
  EXPECT_EQ(c.scope, static_cast<unsigned>(RT_SCOPE_LINK));
  EXPECT_EQ(c.preferred_seconds, net::kIpv6Forever);
}

TEST(Ipv6CandidateMessage, on_a_point_to_point_link_the_local_address_is_ours) {
  // The kernel puts the peer in IFA_ADDRESS and ours in IFA_LOCAL, in either order.
  for (const bool local_first : {false, true}) {
    // A named message rather than one chain, so that the two attributes can be added in either
    // order; a parser that let the last one win would fail one of the rounds.
    AddressMessage m(RTM_NEWADDR, AF_INET6);
    if (local_first)
      m.Address("2001:db8::1", IFA_LOCAL).Address("2001:db8::2");
    else
      m.Address("2001:db8::2").Address("2001:db8::1", IFA_LOCAL);
    net::Ipv6Candidate c;
    ASSERT_TRUE(net::ParseIpv6AddressMessage(m.data(), m.length(), &c));
    EXPECT_EQ(Text(c.address), "2001:db8::1") << "local first: " << local_first;
  }
}

TEST(Ipv6CandidateMessage, other_messages_and_damaged_ones_are_not_read) {
  // The index 99 is a mark: all four refused messages get this same candidate, and the check at
  // the end finds any write to it.
  net::Ipv6Candidate untouched;
  untouched.interface_index = 99;
  const AddressMessage v4 = AddressMessage(RTM_NEWADDR, AF_INET).Address("2001:db8::1");
  const AddressMessage no_address = AddressMessage(RTM_NEWADDR, AF_INET6).Flags(0);
  // Four bytes where an IPv6 address needs sixteen.
  const AddressMessage short_address =
      AddressMessage(RTM_NEWADDR, AF_INET6).Attribute(IFA_ADDRESS, "\x20\x01\x0d\xb8", 4);
  const AddressMessage route = AddressMessage(RTM_NEWROUTE, AF_INET6).Address("2001:db8::1");
  const AddressMessage good = AddressMessage(RTM_NEWADDR, AF_INET6).Address("2001:db8::1").Lifetimes(1, 2);
  for (const AddressMessage *m : {&v4, &no_address, &short_address, &route}) {
    EXPECT_FALSE(net::ParseIpv6AddressMessage(m->data(), m->length(), &untouched));
  }
  // Cut anywhere before its end, the message is refused: it says it is longer.
  for (unsigned cut = 0; cut < good.length(); ++cut) {
    // The buffer is whole and only the length passed is cut, so the header still states the full
    // size. The loop starts at 0, which also covers a length too short for the header itself.
    net::Ipv6Candidate c;
    if (net::ParseIpv6AddressMessage(good.data(), cut, &c)) ADD_FAILURE() << "read a message cut at " << cut;
  }
  EXPECT_EQ(untouched.interface_index, 99);
}

}  // namespace
