// SPDX-License-Identifier: GPL-2.0-or-later
// The choice of the AAAA record's address among an interface's addresses, as
// tables of candidates the kernel could report, without the kernel.
#include "platform/net/ipv6_choice.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if_addr.h>
#include <linux/rtnetlink.h>

#include <string>
#include <vector>

#include "tests/platform/net/ipv6_text.h"

namespace {

using net::Ipv6Candidate;
using net::Ipv6ChoiceOptions;
using net::Ipv6Refusal;
using net::kIpv6Forever;
using testing_net::Address;
using testing_net::Text;

/// A candidate from its text, flags, lifetimes and scope.
Ipv6Candidate Candidate(const char *text, std::uint32_t flags = IFA_F_PERMANENT, std::uint32_t preferred = kIpv6Forever,
                        unsigned scope = RT_SCOPE_UNIVERSE) {
  Ipv6Candidate c;
  c.address = Address(text);
  c.prefix_length = 64;
  c.scope = scope;
  c.flags = flags;
  c.preferred_seconds = preferred;
  // A limited address stays valid an hour past its preferred time, so 600 gives 4200. Forever is
  // passed on as it is, since a sum with it would no longer mean forever.
  c.valid_seconds = preferred == kIpv6Forever ? kIpv6Forever : preferred + 3600;
  return c;
}

// The index of the chosen candidate, or -1 for none, and one verdict per candidate in the same
// order.
struct Outcome {
  int chosen;
  std::vector<Ipv6Refusal> refusals;
};

Outcome Choose(const std::vector<Ipv6Candidate> &candidates, const Ipv6ChoiceOptions &options = {}) {
  // The verdicts start as kChosen, so a loser that the function forgot to mark would show up as a
  // second chosen one. With no candidates the list is empty and the count passed is 0.
  Outcome o{-1, std::vector<Ipv6Refusal>(candidates.size(), Ipv6Refusal::kChosen)};
  o.chosen = net::ChooseIpv6Address(candidates.data(), static_cast<int>(candidates.size()), options, o.refusals.data());
  return o;
}

// Turns the verdicts into words for failure messages, where the bare enum values would tell
// little.
std::string Names(const std::vector<Ipv6Refusal> &refusals) {
  std::string text;
  for (const Ipv6Refusal r : refusals) text += std::string(text.empty() ? "" : ", ") + net::Ipv6RefusalName(r);
  return text;
}

TEST(Ipv6Disqualification, each_kind_of_address_that_cannot_carry_the_record_says_why) {
  // Each candidate is judged alone. Neighbours mark the edges: fc00::/7 compares seven bits, so fc
  // and fd match while fe00::1 does not. The loopback address has host scope yet is refused as not
  // unicast, so what the address itself says goes before its scope. Deprecation is recognised by
  // the flag alone as well as by a preferred lifetime of 0 alone.
  const struct {
    Ipv6Candidate candidate;
    Ipv6Refusal refusal;
  } cases[] = {
      {Candidate("2001:db8:1::10"), Ipv6Refusal::kChosen},
      {Candidate("3fff:1450::1", IFA_F_TEMPORARY, 600), Ipv6Refusal::kChosen},
      {Candidate("fe80::1", IFA_F_PERMANENT, kIpv6Forever, RT_SCOPE_LINK), Ipv6Refusal::kLinkLocal},
      // The kernel says global for both ends of fc00::/7; the address tells.
      {Candidate("fd12:3456::1"), Ipv6Refusal::kUniqueLocal},
      {Candidate("fc00::1"), Ipv6Refusal::kUniqueLocal},
      {Candidate("fe00::1"), Ipv6Refusal::kChosen},
      {Candidate("::1", IFA_F_PERMANENT, kIpv6Forever, RT_SCOPE_HOST), Ipv6Refusal::kNotUnicast},
      {Candidate("::ffff:192.0.2.1"), Ipv6Refusal::kNotUnicast},
      {Candidate("ff02::1"), Ipv6Refusal::kNotUnicast},
      {Candidate("fec0::1", IFA_F_PERMANENT, kIpv6Forever, RT_SCOPE_SITE), Ipv6Refusal::kNotGlobalScope},
      {Candidate("2001:db8::2", IFA_F_TENTATIVE), Ipv6Refusal::kTentative},
      {Candidate("2001:db8::2", IFA_F_TENTATIVE | IFA_F_OPTIMISTIC), Ipv6Refusal::kTentative},
      // A failed detection leaves the address tentative too: the failure is named.
      {Candidate("2001:db8::3", IFA_F_TENTATIVE | IFA_F_DADFAILED), Ipv6Refusal::kDuplicate},
      {Candidate("2001:db8::4", IFA_F_DEPRECATED, 0), Ipv6Refusal::kDeprecated},
      {Candidate("2001:db8::5", 0, 0), Ipv6Refusal::kDeprecated},
      {Candidate("2001:db8::6", IFA_F_DEPRECATED), Ipv6Refusal::kDeprecated},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(net::Ipv6Disqualification(c.candidate), c.refusal)
        << Text(c.candidate.address) << ": " << net::Ipv6RefusalName(net::Ipv6Disqualification(c.candidate));
  }
}

TEST(Ipv6Choice, picks_a_global_stable_address_and_says_why_every_other_lost) {
  // The cases together fix the order of the rules. Disqualified addresses drop out first; then the
  // wanted kind, stable or temporary, beats the other kind whatever the lifetimes; then the longer
  // preferred lifetime wins; then the earlier place in the list. Each loser carries the rule that
  // decided against it, so 3600 seconds of a stable address beat 86400 of a temporary one with
  // kTemporaryPassedOver, not with a word on lifetimes.
  const struct {
    const char *label;
    std::vector<Ipv6Candidate> candidates;
    Ipv6ChoiceOptions options;
    int chosen;
    std::vector<Ipv6Refusal> refusals;
  } cases[] = {
      {"nothing on the interface", {}, {}, -1, {}},
      {"the first address is not taken blindly",
       {Candidate("fe80::1", IFA_F_PERMANENT, kIpv6Forever, RT_SCOPE_LINK), Candidate("fd00::1"),
        Candidate("2001:db8:1::10")},
       {},
       2,
       {Ipv6Refusal::kLinkLocal, Ipv6Refusal::kUniqueLocal, Ipv6Refusal::kChosen}},
      {"none qualifies: every refusal named",
       {Candidate("fe80::1", IFA_F_PERMANENT, kIpv6Forever, RT_SCOPE_LINK), Candidate("fd00::1"),
        Candidate("2001:db8::2", IFA_F_TENTATIVE), Candidate("2001:db8::3", IFA_F_TENTATIVE | IFA_F_DADFAILED),
        Candidate("2001:db8::4", IFA_F_DEPRECATED, 0)},
       {},
       -1,
       {Ipv6Refusal::kLinkLocal, Ipv6Refusal::kUniqueLocal, Ipv6Refusal::kTentative, Ipv6Refusal::kDuplicate,
        Ipv6Refusal::kDeprecated}},
      {"a stable address before a temporary one that lives longer",
       {Candidate("2001:db8::aaaa", IFA_F_TEMPORARY, 86400), Candidate("2001:db8::10", IFA_F_MANAGETEMPADDR, 3600)},
       {},
       1,
       {Ipv6Refusal::kTemporaryPassedOver, Ipv6Refusal::kChosen}},
      {"prefer_temporary turns it round",
       {Candidate("2001:db8::aaaa", IFA_F_TEMPORARY, 86400), Candidate("2001:db8::10", IFA_F_MANAGETEMPADDR, 3600)},
       {.prefer_temporary = true},
       0,
       {Ipv6Refusal::kChosen, Ipv6Refusal::kStablePassedOver}},
      {"only temporaries: one is taken rather than none",
       {Candidate("2001:db8::aaaa", IFA_F_TEMPORARY, 600), Candidate("2001:db8::bbbb", IFA_F_TEMPORARY, 86000)},
       {},
       1,
       {Ipv6Refusal::kShorterLifetime, Ipv6Refusal::kChosen}},
      {"only stable ones with prefer_temporary: a stable one is taken",
       {Candidate("2001:db8::10")},
       {.prefer_temporary = true},
       0,
       {Ipv6Refusal::kChosen}},
      {"a deprecated stable address loses to a usable temporary one",
       {Candidate("2001:db8::10", IFA_F_DEPRECATED, 0), Candidate("2001:db8::aaaa", IFA_F_TEMPORARY, 600)},
       {},
       1,
       {Ipv6Refusal::kDeprecated, Ipv6Refusal::kChosen}},
      {"among equals the longest preferred lifetime, forever the longest",
       {Candidate("2001:db8:1::10", 0, 3000), Candidate("2001:db8:2::10"), Candidate("2001:db8:3::10", 0, 7000)},
       {},
       1,
       {Ipv6Refusal::kShorterLifetime, Ipv6Refusal::kChosen, Ipv6Refusal::kShorterLifetime}},
      {"equal lifetimes: the kernel's order",
       {Candidate("2001:db8:1::10"), Candidate("2001:db8:2::10")},
       {},
       0,
       {Ipv6Refusal::kChosen, Ipv6Refusal::kListedLater}},
  };
  for (const auto &c : cases) {
    // All cases share the assertions below, so the label is what tells a failing one from the
    // rest.
    SCOPED_TRACE(c.label);
    const Outcome o = Choose(c.candidates, c.options);
    EXPECT_EQ(o.chosen, c.chosen);
    // Comparing whole vectors checks every loser's reason and the number of verdicts at once.
    EXPECT_EQ(o.refusals, c.refusals) << Names(o.refusals);
  }
}

TEST(Ipv6Choice, the_address_chosen_last_time_is_kept_while_it_qualifies) {
  // The lifetimes are set so that the address to be kept is the shorter lived of its kind: 600
  // against 86000 for the temporary pair, 1800 against 86000 for the stable pair. Without the rule
  // on the previous address the other one would win.
  const Ipv6Candidate old_temporary = Candidate("2001:db8::aaaa", IFA_F_TEMPORARY, 600);
  const Ipv6Candidate new_temporary = Candidate("2001:db8::bbbb", IFA_F_TEMPORARY, 86000);
  const Ipv6Candidate stable_short = Candidate("2001:db8:1::10", IFA_F_MANAGETEMPADDR, 1800);
  const Ipv6Candidate stable_long = Candidate("2001:db8:2::10", IFA_F_MANAGETEMPADDR, 86000);
  // Only the address is remembered from last time, not its flags or lifetime; whether it still
  // qualifies is judged from the candidates of the present call.
  Ipv6ChoiceOptions previous_old{.prefer_temporary = true, .has_previous = true, .previous = old_temporary.address};

  // A temporary address that rotates: the new one lives longer, the old one
  // is kept until it is deprecated.
  Outcome o = Choose({old_temporary, new_temporary}, previous_old);
  EXPECT_EQ(o.chosen, 0) << Names(o.refusals);
  // The loser lives longer, so its reason has to be the kept address and not a shorter lifetime.
  EXPECT_EQ(o.refusals[1], Ipv6Refusal::kPreviousKept);
  // Both signs of deprecation are set on a copy, and the original stays usable for the later
  // cases.
  Ipv6Candidate old_deprecated = old_temporary;
  old_deprecated.flags |= IFA_F_DEPRECATED;
  old_deprecated.preferred_seconds = 0;
  o = Choose({old_deprecated, new_temporary}, previous_old);
  EXPECT_EQ(o.chosen, 1) << Names(o.refusals);
  EXPECT_EQ(o.refusals[0], Ipv6Refusal::kDeprecated);
  // Removed altogether: the next best.
  EXPECT_EQ(Choose({new_temporary}, previous_old).chosen, 0);

  // Two stable prefixes: the previous one stays though the other lives longer.
  const Ipv6ChoiceOptions previous_short{.has_previous = true, .previous = stable_short.address};
  // The longer lived address is also listed first, so both lifetime and order speak for index 0
  // and only the previous address speaks for index 1.
  o = Choose({stable_long, stable_short}, previous_short);
  EXPECT_EQ(o.chosen, 1) << Names(o.refusals);
  EXPECT_EQ(o.refusals[0], Ipv6Refusal::kPreviousKept);

  // Keeping the previous address never overrides stable before temporary: a
  // stable address that appears replaces a temporary one chosen for want of it.
  const Ipv6ChoiceOptions previous_temporary{.has_previous = true, .previous = old_temporary.address};
  // The previous address is still usable with its 600 seconds, yet the kind is decided before the
  // previous address counts, and the reason given is the kind.
  o = Choose({old_temporary, stable_short}, previous_temporary);
  EXPECT_EQ(o.chosen, 1) << Names(o.refusals);
  EXPECT_EQ(o.refusals[0], Ipv6Refusal::kTemporaryPassedOver);

  // A previous address that never qualified is no reason to keep it.
  const Ipv6ChoiceOptions previous_local{.has_previous = true, .previous = Address("fd00::1")};
  // The unique local address is listed first and is the previous one, but it is disqualified
  // before either could matter, which leaves index 1.
  EXPECT_EQ(Choose({Candidate("fd00::1"), stable_short}, previous_local).chosen, 1);
}

}  // namespace
