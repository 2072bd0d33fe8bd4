// SPDX-License-Identifier: GPL-2.0-or-later
// The network watch's memory of IPv6 addresses: which address news is news,
// as sequences of what the kernel tells.
#include "platform/net/ipv6_address_memory.h"

#include <gtest/gtest.h>
#include <linux/if_addr.h>

#include <string>

#include "tests/platform/net/ipv6_text.h"

namespace {

using net::Ipv6Candidate;

// Plays what the kernel would tell, in order, to an Ipv6AddressMemory and checks whether Learn
// calls each item news. Told becomes Learn's second argument, which says whether the address was
// removed, and Candidate builds the first. The first test runs all its steps through one memory,
// so each expected answer rests on the steps before it and the table cannot be reordered freely.
// The second test fills the memory past its capacity and then clears it.
enum class Told { kAdded, kRemoved };

// The interface index defaults to 3, so steps speak of the same interface unless they pass
// another; the step with 4 is news because the pair of address and interface is new.
Ipv6Candidate Candidate(const char *text, std::uint32_t flags, std::uint32_t preferred, int index = 3) {
  Ipv6Candidate c;
  c.address = testing_net::Address(text);
  c.interface_index = index;
  c.flags = flags;
  c.preferred_seconds = preferred;
  return c;
}

TEST(Ipv6AddressMemory, only_a_change_of_what_could_carry_the_record_is_news) {
  const struct {
    const char *label;
    Told told;
    Ipv6Candidate candidate;
    bool news;
  } steps[] = {
      {"added while in detection", Told::kAdded, Candidate("2001:db8::1", IFA_F_TENTATIVE, 3600), false},
      {"detection done", Told::kAdded, Candidate("2001:db8::1", 0, 3600), true},
      {"lifetimes renewed", Told::kAdded, Candidate("2001:db8::1", 0, 3500), false},
      {"renewed again", Told::kAdded, Candidate("2001:db8::1", 0, 3600), false},
      {"the same address on another interface", Told::kAdded, Candidate("2001:db8::1", 0, 3600, 4), true},
      {"deprecated", Told::kAdded, Candidate("2001:db8::1", IFA_F_DEPRECATED, 0), true},
      {"deprecated, renewed", Told::kAdded, Candidate("2001:db8::1", IFA_F_DEPRECATED, 0), false},
      {"usable again", Told::kAdded, Candidate("2001:db8::1", 0, 600), true},
      // A link that comes back runs detection again: the end of it is news.
      {"detection again", Told::kAdded, Candidate("2001:db8::1", IFA_F_TENTATIVE, 600), false},
      {"detection done again", Told::kAdded, Candidate("2001:db8::1", 0, 600), true},
      {"removed", Told::kRemoved, Candidate("2001:db8::1", 0, 600), true},
      {"added after its removal", Told::kAdded, Candidate("2001:db8::1", 0, 600), true},
      {"detection failed", Told::kAdded, Candidate("2001:db8::2", IFA_F_TENTATIVE | IFA_F_DADFAILED, 600), false},
      {"the failed one removed", Told::kRemoved, Candidate("2001:db8::2", IFA_F_TENTATIVE, 600), false},
      {"a tentative one the memory thinks usable removed", Told::kRemoved,
       Candidate("2001:db8::1", IFA_F_TENTATIVE, 600), true},
      // Addresses that were there before the watch: told by their state.
      {"an unknown usable address removed", Told::kRemoved, Candidate("2001:db8::9", 0, 600), true},
      {"an unknown tentative address removed", Told::kRemoved, Candidate("2001:db8::8", IFA_F_TENTATIVE, 600), false},
  };
  net::Ipv6AddressMemory memory;
  for (const auto &step : steps) {
    EXPECT_EQ(memory.Learn(step.candidate, step.told == Told::kRemoved), step.news) << step.label;
  }
}

TEST(Ipv6AddressMemory, past_its_capacity_and_after_lost_news_every_address_is_news) {
  net::Ipv6AddressMemory memory;
  // One address more than fits, all different. The decimal counter is read as hexadecimal, so i =
  // 9 gives ::10, but the texts stay distinct addresses.
  for (int i = 0; i < net::Ipv6AddressMemory::kCapacity + 1; ++i) {
    const std::string text = "2001:db8::" + std::to_string(i + 1);
    EXPECT_TRUE(memory.Learn(Candidate(text.c_str(), 0, 600), false)) << text;
  }
  const std::string last = "2001:db8::" + std::to_string(net::Ipv6AddressMemory::kCapacity + 1);
  // Only the lifetime differs from the call in the loop, which for a remembered address would be
  // no news.
  EXPECT_TRUE(memory.Learn(Candidate(last.c_str(), 0, 500), false)) << "not remembered: a renewal is news";
  // The first address is still known, so going past the capacity did not push out an older entry.
  EXPECT_FALSE(memory.Learn(Candidate("2001:db8::1", 0, 500), false)) << "remembered";
  memory.Clear();
  EXPECT_TRUE(memory.Learn(Candidate("2001:db8::1", 0, 400), false)) << "forgotten";
}

}  // namespace
