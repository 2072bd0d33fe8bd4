// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/net/ipv6_local_address.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

namespace net {
namespace {

// Answers a query in a fixed order: parse the suffix, read the interface's addresses, translate
// the previous record into a candidate's address, choose, and combine with the suffix. Each stage
// writes its outcome into the shared answer and a failure ends the run there, so later fields keep
// their defaults. DescribeIpv6Refusals afterwards turns the candidates and refusals of such an
// answer into text.
bool Given(const char *text) { return text != nullptr && text[0] != '\0'; }

// With a suffix the record never holds an interface's address: the previous
// record is matched by the candidate that would build it again.
bool PreviousCandidate(const Ipv6LocalAnswer &answer, const in6_addr &previous_record, const in6_addr *suffix,
                       in6_addr *previous) {
  if (suffix == nullptr) {
    *previous = previous_record;
    return true;
  }
  // With suffix ::1234, a candidate 2001:db8:1:2::abcd/64 builds 2001:db8:1:2::1234; if that was
  // the record, the candidate's own address is handed to the choice. Candidates under one prefix
  // build the same record, and the first that qualifies is taken.
  for (int i = 0; i < answer.count; ++i) {
    const Ipv6Candidate &c = answer.candidates[i];
    in6_addr built;
    if (Ipv6Disqualification(c) == Ipv6Refusal::kChosen &&
        CombineIpv6Suffix(c.address, Ipv6SuffixPrefixLength(c.prefix_length), *suffix, &built) ==
            Ipv6SuffixFault::kNone &&
        std::memcmp(&built, &previous_record, sizeof built) == 0) {
      *previous = c.address;
      return true;
    }
  }
  return false;
}

}  // namespace

void QueryIpv6LocalAddress(const Ipv6LocalQuery &query, Ipv6LocalAnswer *answer) {
  *answer = Ipv6LocalAnswer{};
  in6_addr suffix{};
  const bool with_suffix = Given(query.suffix);
  if (with_suffix) {
    // Parsed before the dump, so a bad suffix costs no socket and leaves count at 0.
    answer->suffix_fault = ParseIpv6Suffix(query.suffix, &suffix);
    if (answer->suffix_fault != Ipv6SuffixFault::kNone) return;
  }
  answer->error = ReadIpv6Addresses(query.interface_name, answer->candidates, kMaxIpv6Candidates, &answer->count);
  if (answer->error != 0) return;

  Ipv6ChoiceOptions options;
  options.prefer_temporary = query.prefer_temporary;
  in6_addr previous_record;
  // Previous text that does not parse counts as no previous address and is not reported.
  if (Given(query.previous) && inet_pton(AF_INET6, query.previous, &previous_record) == 1) {
    options.has_previous =
        PreviousCandidate(*answer, previous_record, with_suffix ? &suffix : nullptr, &options.previous);
  }
  answer->chosen = ChooseIpv6Address(answer->candidates, answer->count, options, answer->refusals);
  if (answer->chosen < 0) return;

  const Ipv6Candidate &chosen = answer->candidates[answer->chosen];
  in6_addr record = chosen.address;
  if (with_suffix) {
    // This can still fail for a suffix that parsed: 2001:db8:: has no bit set below a /64 and
    // gives kZero. The answer then has a chosen index but an empty address.
    answer->suffix_fault =
        CombineIpv6Suffix(chosen.address, Ipv6SuffixPrefixLength(chosen.prefix_length), suffix, &record);
    if (answer->suffix_fault != Ipv6SuffixFault::kNone) return;
  }
  inet_ntop(AF_INET6, &record, answer->address, sizeof answer->address);
}

std::size_t DescribeIpv6Refusals(const Ipv6LocalAnswer &answer, const char *(*name)(Ipv6Refusal), char *text,
                                 std::size_t size) {
  std::size_t length = 0;
  text[0] = '\0';
  for (int i = 0; i < answer.count; ++i) {
    char address[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, &answer.candidates[i].address, address, sizeof address);
    const char *reason = name(answer.refusals[i]);
    const char *separator = length == 0 ? "" : ", ";
    const std::size_t need =
        std::strlen(separator) + std::strlen(address) + std::strlen(" (") + std::strlen(reason) + std::strlen(")");
    // Using >= keeps a byte for the terminating null: "fe80::1 (link-local)" needs 20 characters
    // and so a size of at least 21. Skipping instead of stopping lets a shorter entry further on
    // still fit.
    if (length + need >= size) continue;
    length +=
        static_cast<std::size_t>(std::snprintf(text + length, size - length, "%s%s (%s)", separator, address, reason));
  }
  return length;
}

}  // namespace net
