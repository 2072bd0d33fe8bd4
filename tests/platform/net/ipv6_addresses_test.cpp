// SPDX-License-Identifier: GPL-2.0-or-later
// The IPv6 addresses of an interface as the kernel reports them, and the
// address chosen from them, on a veth pair in the test's own namespace where
// `ip` gives lan0 addresses of every kind.
#include "platform/net/ipv6_addresses.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if_addr.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "platform/net/ipv6_choice.h"
#include "tests/platform/net/ipv6_text.h"
#include "tests/platform/net/veth_fixture.h"
#include "tests/support/wait_until.h"

namespace {

using net::Ipv6Candidate;
using net::Ipv6ChoiceOptions;
using net::Ipv6Refusal;
using testing_net::Address;
using testing_net::Shell;
using testing_net::Text;

// Gives lan0 real addresses with `ip`, reads them back with ReadIpv6Addresses and checks what
// ChooseIpv6Address makes of them. Choose does both steps afresh on each call, and Show does so
// once more for failure messages. The kernel ends detection and makes temporary addresses in its
// own time, so the tests poll with WaitUntil, up to kGuard, where they depend on that. Sysctls
// that must govern the first addresses are set before Up().
constexpr auto kGuard = std::chrono::seconds(20);

std::vector<Ipv6Candidate> Read(const char *name) {
  std::vector<Ipv6Candidate> list(net::kMaxIpv6Candidates);
  // Starts at -1 so that a call which never sets the count ends in an empty list, not in a list of
  // default candidates. A failed read is recorded by the EXPECT and the caller goes on.
  int count = -1;
  EXPECT_EQ(net::ReadIpv6Addresses(name, list.data(), static_cast<int>(list.size()), &count), 0) << name;
  list.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  return list;
}

/// The choice over lan0's addresses now: each address's text with its refusal.
struct Choice {
  std::string chosen;  // empty: none qualifies
  std::map<std::string, Ipv6Refusal> refusals;
  std::vector<Ipv6Candidate> candidates;
};

Choice Choose(const Ipv6ChoiceOptions &options = {}) {
  Choice c;
  c.candidates = Read("lan0");
  // Runs parallel to the candidates: entry i is the verdict on candidate i.
  std::vector<Ipv6Refusal> refusals(c.candidates.size());
  const int chosen =
      net::ChooseIpv6Address(c.candidates.data(), static_cast<int>(c.candidates.size()), options, refusals.data());
  // A negative index means that none qualifies; it has to be tested before the cast, which would
  // turn -1 into a huge index.
  if (chosen >= 0) c.chosen = Text(c.candidates[static_cast<std::size_t>(chosen)].address);
  for (std::size_t i = 0; i < c.candidates.size(); ++i) c.refusals[Text(c.candidates[i].address)] = refusals[i];
  return c;
}

// Reads lan0 again with default options, so the text shows the state when the message is built,
// which may differ from the choice that failed. Streamed after an assertion, it runs only when
// that assertion fails.
std::string Show() {
  std::string text;
  for (const auto &[address, refusal] : Choose().refusals)
    text += address + ": " + net::Ipv6RefusalName(refusal) + "\n";
  return text;
}

/// A temporary address of lan0 that is usable, or empty.
std::string UsableTemporary(const char *prefix) {
  for (const Ipv6Candidate &c : Read("lan0")) {
    const std::string text = Text(c.address);
    // Ipv6Disqualification looks at one address without its rivals; kChosen from it means only
    // that nothing rules the address out.
    if ((c.flags & IFA_F_TEMPORARY) != 0 && net::Ipv6Disqualification(c) == Ipv6Refusal::kChosen &&
        text.rfind(prefix, 0) == 0) {
      return text;
    }
  }
  return "";
}

using Ipv6AddressesTest = testing_net::VethTest;

TEST_F(Ipv6AddressesTest, an_interface_with_every_kind_of_address_gives_its_global_stable_one) {
  // Detection on lan0 waits an hour between probes, so an address added
  // without nodad stays tentative unless the peer already holds it.
  ASSERT_EQ(Shell("sysctl -w net.ipv6.neigh.lan0.retrans_time_ms=3600000"), 0);
  Up();
  // The peer holds this address before lan0 gets it, and without detection of its own, so it can
  // answer lan0's probe and make lan0's copy the duplicate.
  ASSERT_EQ(Shell("ip -6 addr add 2001:db8:5::1/64 dev lan1 nodad"), 0);
  // Three of these qualify: 2001:db8:1::10, 2001:db8:6::1 and 2001:db8:2::10. The last is given no
  // limit, so it outlives the 3000 and 2000 seconds of the others. It is also added last, so a
  // choice that just took the first usable address would fail.
  const char *const commands[] = {
      "ip -6 addr add fd00:1::1/64 dev lan0 nodad",
      "ip -6 addr add 2001:db8:3::1/64 dev lan0 nodad preferred_lft 0 valid_lft forever",
      "ip -6 addr add 2001:db8:4::1/64 dev lan0",
      "ip -6 addr add 2001:db8:5::1/64 dev lan0",
      "ip -6 addr add 2001:db8:1::10/64 dev lan0 nodad preferred_lft 3000 valid_lft 6000",
      "ip -6 addr add 2001:db8:6::1/64 dev lan0 nodad home preferred_lft 2000 valid_lft 6000",
      "ip -6 addr add 2001:db8:2::10/64 dev lan0 nodad",
  };
  for (const char *command : commands) ASSERT_EQ(Shell(command), 0) << command;
  // The peer's answer comes some time after the command returns. A key not in the map gets a
  // zero-valued refusal here, so the checks below count the address before they read its verdict.
  ASSERT_TRUE(WaitUntil([] { return Choose().refusals["2001:db8:5::1"] == Ipv6Refusal::kDuplicate; }, kGuard))
      << "the duplicate is not found\n"
      << Show();

  const Choice c = Choose();
  EXPECT_EQ(c.chosen, "2001:db8:2::10") << Show();
  const std::map<std::string, Ipv6Refusal> expected = {
      {"fd00:1::1", Ipv6Refusal::kUniqueLocal},          {"2001:db8:3::1", Ipv6Refusal::kDeprecated},
      {"2001:db8:4::1", Ipv6Refusal::kTentative},        {"2001:db8:5::1", Ipv6Refusal::kDuplicate},
      {"2001:db8:1::10", Ipv6Refusal::kShorterLifetime}, {"2001:db8:6::1", Ipv6Refusal::kShorterLifetime},
      {"2001:db8:2::10", Ipv6Refusal::kChosen},
  };
  for (const auto &[address, refusal] : expected) {
    // Stops the test if the address is absent, since at() on the next line would throw.
    ASSERT_EQ(c.refusals.count(address), 1u) << address << " not read\n" << Show();
    EXPECT_EQ(c.refusals.at(address), refusal) << address << ": " << net::Ipv6RefusalName(c.refusals.at(address));
  }
  // The kernel's own link-local address is there and refused as such.
  int link_local = 0;
  for (const auto &[address, refusal] : c.refusals) {
    if (address.rfind("fe80:", 0) == 0) {
      ++link_local;
      EXPECT_EQ(refusal, Ipv6Refusal::kLinkLocal) << address;
    }
  }
  EXPECT_EQ(link_local, 1) << Show();
  // Lifetimes run down from the moment the address is added, so they are checked as ranges: the
  // preferred one of 3000 may have lost some seconds, but far fewer than 1000.
  for (const Ipv6Candidate &candidate : c.candidates) {
    if (Text(candidate.address) == "2001:db8:1::10") {
      EXPECT_EQ(candidate.prefix_length, 64u);
      EXPECT_LE(candidate.preferred_seconds, 3000u);
      EXPECT_GT(candidate.preferred_seconds, 2000u);
      EXPECT_LE(candidate.valid_seconds, 6000u);
    }
    if (Text(candidate.address) == "2001:db8:6::1") {
      EXPECT_NE(candidate.flags & IFA_F_HOMEADDRESS, 0u) << "the flags above the record's eight bits";
    }
  }

  // Only the interface asked for: lan1 holds its one global address and its link-local one.
  const std::vector<Ipv6Candidate> peer = Read("lan1");
  ASSERT_EQ(peer.size(), 2u);
  // Not zero at first, so the check for 0 below proves that the failing call sets the count
  // itself.
  int missing = -1;
  Ipv6Candidate none[1];
  EXPECT_EQ(net::ReadIpv6Addresses("lan9", none, 1, &missing), ENODEV);
  EXPECT_EQ(missing, 0);
}

// A unique local address and a tentative one leave the choice empty; the same global address is
// chosen once its detection has ended.
TEST_F(Ipv6AddressesTest, nothing_qualifies_until_a_global_address_is_done_with_detection) {
  ASSERT_EQ(Shell("sysctl -w net.ipv6.neigh.lan0.retrans_time_ms=3600000"), 0);
  Up();
  ASSERT_EQ(Shell("ip -6 addr add fd00:1::1/64 dev lan0 nodad"), 0);
  ASSERT_EQ(Shell("ip -6 addr add 2001:db8:4::1/64 dev lan0"), 0);
  Choice c = Choose();
  EXPECT_EQ(c.chosen, "") << Show();
  EXPECT_EQ(c.refusals["fd00:1::1"], Ipv6Refusal::kUniqueLocal);
  EXPECT_EQ(c.refusals["2001:db8:4::1"], Ipv6Refusal::kTentative);
  // With probes 10 ms apart, detection of the address added again ends soon.
  ASSERT_EQ(Shell("sysctl -w net.ipv6.neigh.lan0.retrans_time_ms=10"), 0);
  // The detection under way has its timer set by the old interval of an hour. Removing the address
  // and adding it again starts a detection that uses the new one.
  ASSERT_EQ(Shell("ip -6 addr del 2001:db8:4::1/64 dev lan0"), 0);
  ASSERT_EQ(Shell("ip -6 addr add 2001:db8:4::1/64 dev lan0"), 0);
  EXPECT_TRUE(WaitUntil([] { return Choose().chosen == "2001:db8:4::1"; }, kGuard)) << Show();
}

TEST_F(Ipv6AddressesTest, a_stable_address_before_a_temporary_one_unless_asked_the_other_way) {
  // Temporary addresses made by the kernel from a mngtmpaddr address,
  // usable at once (no detection).
  ASSERT_EQ(Shell("sysctl -w net.ipv6.conf.lan0.use_tempaddr=2"), 0);
  ASSERT_EQ(Shell("sysctl -w net.ipv6.conf.lan0.accept_dad=0"), 0);
  Up();
  ASSERT_EQ(Shell("ip -6 addr add 2001:db8:1::10/64 dev lan0 mngtmpaddr preferred_lft 3000 valid_lft 6000"), 0);
  ASSERT_EQ(Shell("ip -6 addr add 2001:db8:2::10/64 dev lan0 mngtmpaddr"), 0);
  // The kernel picks the lower half of a temporary address at random, so its text is known only
  // once it has been read back.
  std::string short_temporary;
  std::string long_temporary;
  // An assertion that ends the test, because with an empty text the lookups below would ask about
  // no address at all.
  ASSERT_TRUE(WaitUntil(
      [&] {
        short_temporary = UsableTemporary("2001:db8:1:");
        long_temporary = UsableTemporary("2001:db8:2:");
        return !short_temporary.empty() && !long_temporary.empty();
      },
      kGuard))
      << "the kernel made no temporary addresses\n"
      << Show();

  // Both stable addresses beat both temporary ones by kind; between the stable two, the one
  // without a limit beats the one with 3000 seconds.
  Choice c = Choose();
  EXPECT_EQ(c.chosen, "2001:db8:2::10") << Show();
  EXPECT_EQ(c.refusals[long_temporary], Ipv6Refusal::kTemporaryPassedOver);
  EXPECT_EQ(c.refusals["2001:db8:1::10"], Ipv6Refusal::kShorterLifetime);

  // A temporary address is not preferred for longer than the address it was made from, so the one
  // under 2001:db8:1: has at most 3000 seconds and loses to the other.
  c = Choose({.prefer_temporary = true});
  EXPECT_EQ(c.chosen, long_temporary) << Show();
  EXPECT_EQ(c.refusals["2001:db8:2::10"], Ipv6Refusal::kStablePassedOver);
  EXPECT_EQ(c.refusals[short_temporary], Ipv6Refusal::kShorterLifetime);

  // The temporary chosen last time stays while it qualifies, though the
  // other lives longer: the record does not flap.
  c = Choose({.prefer_temporary = true, .has_previous = true, .previous = Address(short_temporary)});
  EXPECT_EQ(c.chosen, short_temporary) << Show();
  EXPECT_EQ(c.refusals[long_temporary], Ipv6Refusal::kPreviousKept);
}

TEST_F(Ipv6AddressesTest, the_previous_address_is_kept_until_it_is_deprecated_or_gone) {
  Up();
  ASSERT_EQ(Shell("ip -6 addr add 2001:db8:1::10/64 dev lan0 nodad preferred_lft 3000 valid_lft 6000"), 0);
  ASSERT_EQ(Shell("ip -6 addr add 2001:db8:2::10/64 dev lan0 nodad"), 0);
  // The previous address is the one with the shorter lifetime, so only the rule that keeps it can
  // make it win.
  const Ipv6ChoiceOptions previous{.has_previous = true, .previous = Address("2001:db8:1::10")};
  EXPECT_EQ(Choose(previous).chosen, "2001:db8:1::10") << Show();
  EXPECT_EQ(Choose().chosen, "2001:db8:2::10") << "without a previous address, the longest lifetime";

  // The address remains on the interface and valid for 6000 seconds, but a preferred lifetime of 0
  // deprecates it, and being the previous one no longer helps.
  ASSERT_EQ(Shell("ip -6 addr change 2001:db8:1::10/64 dev lan0 nodad preferred_lft 0 valid_lft 6000"), 0);
  Choice c = Choose(previous);
  EXPECT_EQ(c.chosen, "2001:db8:2::10") << Show();
  EXPECT_EQ(c.refusals["2001:db8:1::10"], Ipv6Refusal::kDeprecated);

  // Leaves lan0 with the deprecated address and its link-local one, while the previous address
  // named next no longer exists.
  ASSERT_EQ(Shell("ip -6 addr del 2001:db8:2::10/64 dev lan0"), 0);
  c = Choose({.has_previous = true, .previous = Address("2001:db8:2::10")});
  EXPECT_EQ(c.chosen, "") << "a deprecated address is not taken for want of another\n" << Show();
}

}  // namespace
