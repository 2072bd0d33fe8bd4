// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/update_names.h"

#include <strings.h>

#include <cstring>

namespace {

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

/// True when the name of length bytes already stands in joined.
bool AlreadyNamed(const UpdateNames &names, const char *name, std::size_t length) {
  const char *p = names.joined;
  for (int i = 0; i < names.count; ++i) {
    const char *end = std::strchr(p, ',');
    const std::size_t n = end == nullptr ? std::strlen(p) : static_cast<std::size_t>(end - p);
    // Whole entries are compared, length first, so "a.example.org" is not found inside
    // "aa.example.org".
    if (n == length && strncasecmp(p, name, length) == 0) return true;
    // Behind the last name p points past the closing zero; the count ends the loop before it is
    // read.
    p += n + 1;
  }
  return false;
}

/// Appends one checked name (a final dot dropped) to names.
NamesResult AddName(UpdateNames *names, const char *name, std::size_t length) {
  // Dropped before the checks, so "a.example.org." and "a.example.org" count as duplicates. Just
  // one dot goes.
  if (length > 0 && name[length - 1] == '.') --length;
  if (!IsHostName(name, length)) return NamesResult::kBadName;
  // This stands before the duplicate test, so a repeated name met when the list is full gives
  // kTooMany.
  if (names->count == kMaxUpdateNames) return NamesResult::kTooMany;
  if (AlreadyNamed(*names, name, length)) return NamesResult::kDuplicate;
  // With "a.org" in joined, the comma goes to index 5, "b.org" to 6 and the zero to 11. Room is
  // not tested here: the size of joined must cover kMaxUpdateNames names of the greatest length
  // with their commas.
  std::size_t at = std::strlen(names->joined);
  if (names->count > 0) names->joined[at++] = ',';
  std::memcpy(names->joined + at, name, length);
  names->joined[at + length] = '\0';
  ++names->count;
  return NamesResult::kOk;
}

}  // namespace

NamesResult HostModeNames(const char *hostname, const char *domain, UpdateNames *names) {
  names->count = 0;
  names->joined[0] = '\0';
  const std::size_t host_length = std::strlen(hostname);
  const std::size_t domain_length = std::strlen(domain);
  if (host_length == 0 && domain_length == 0) return NamesResult::kEmpty;
  // Both parts are needed: "home." or ".example.org" is no name of the two.
  if (host_length == 0 || domain_length == 0) return NamesResult::kBadName;
  // The joined name, with room for a final dot that is dropped.
  if (host_length + 1 + domain_length > kMaxHostNameLength + 1) return NamesResult::kBadName;
  char name[kMaxHostNameLength + 2];
  std::memcpy(name, hostname, host_length);
  name[host_length] = '.';
  std::memcpy(name + host_length + 1, domain, domain_length);
  // No zero is stored behind name, since AddName goes by the length.
  return AddName(names, name, host_length + 1 + domain_length);
}

NamesResult GroupModeNames(const char *group, UpdateNames *names, int *bad_index) {
  names->count = 0;
  names->joined[0] = '\0';
  const char *p = group;
  while (IsBlank(*p)) ++p;
  if (*p == '\0') return NamesResult::kEmpty;
  for (int index = 0;; ++index) {
    // The search starts at the current entry, and the blanks around it are trimmed next, so "
    // a.org , b.org" gives "a.org,b.org".
    const char *end = std::strchr(p, ',');
    if (end == nullptr) end = p + std::strlen(p);
    const char *first = p;
    const char *last = end;
    while (first < last && IsBlank(*first)) ++first;
    while (last > first && IsBlank(last[-1])) --last;
    const NamesResult added = AddName(names, first, static_cast<std::size_t>(last - first));
    if (added != NamesResult::kOk) {
      // The index counts entries from 0: "a.org,b.org,a.org" fails with 2. The names added before
      // it stay in names, so the result has to be looked at before the list is used.
      if (bad_index != nullptr) *bad_index = index;
      return added;
    }
    // Tested before stepping on, since end + 1 would lie past the zero. A comma at the end leads
    // to one more, empty entry, which AddName judges like the others.
    if (*end == '\0') return NamesResult::kOk;
    p = end + 1;
  }
}

void NameAt(const UpdateNames &names, int index, char *out, std::size_t size) {
  // The size must be at least 1: this byte is written in every case, and size - 1 below would wrap
  // at 0.
  out[0] = '\0';
  if (index < 0 || index >= names.count) return;
  const char *p = names.joined;
  // The strchr cannot fail here, because an index below count has that many commas before it.
  for (int i = 0; i < index; ++i) p = std::strchr(p, ',') + 1;
  const char *end = std::strchr(p, ',');
  std::size_t n = end == nullptr ? std::strlen(p) : static_cast<std::size_t>(end - p);
  if (n > size - 1) n = size - 1;
  std::memcpy(out, p, n);
  out[n] = '\0';
}
