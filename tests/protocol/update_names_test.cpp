// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/update_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A length goes in next to the text, so the rules cover bytes a C string could not carry, such as
// a zero in the middle.
TEST(UpdateNames, host_name_rules) {
  struct Case {
    std::string text;
    bool valid;
  };
  // 63 characters is the longest label taken; the table refuses the same name with a label of 64.
  const std::string label63(63, 'a');
  // 4 labels of 63 and dots: 255 characters; three and a 61: 253.
  const std::string longest = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  // In longest + "b" the last label has only 62 characters, so it is the total of 254 that gets it
  // refused, not a label.
  const Case cases[] = {
      {"home.example.org", true},
      {"a", true},
      {"x-1.example", true},
      {"A.EXAMPLE", true},
      {"203.0.113.7", true},
      {label63 + ".example", true},
      {std::string(64, 'a') + ".example", false},
      {longest, true},
      {longest + "b", false},
      {"", false},
      {".", false},
      {"home.example.", false},  // the final dot is dropped before the check
      {".example", false},
      {"a..example", false},
      {"-a.example", false},
      {"a-.example", false},
      {"a.-example", false},
      {"a_b.example", false},
      {"a b.example", false},
      {"a.example,b.example", false},
      {"caf\xC3\xA9.example", false},
      {std::string("a\0b", 3), false},
  };
  // Passing data() and size() keeps "a\0b" three bytes long; measured as a C string it would be
  // the valid name "a".
  for (const Case &c : cases) EXPECT_EQ(IsHostName(c.text.data(), c.text.size()), c.valid) << c.text;
}

// One final dot of the domain is dropped. Both fields empty means nothing is configured (kEmpty),
// while only one of them empty is a bad name.
TEST(UpdateNames, host_mode_joins_hostname_and_domain) {
  struct Case {
    const char *hostname;
    const char *domain;
    NamesResult result;
    const char *joined;
  };
  const Case cases[] = {
      {"home", "example.org", NamesResult::kOk, "home.example.org"},
      {"home", "example.org.", NamesResult::kOk, "home.example.org"},
      {"", "", NamesResult::kEmpty, ""},
      {"", "example.org", NamesResult::kBadName, ""},
      {"home", "", NamesResult::kBadName, ""},
      {"ho me", "example.org", NamesResult::kBadName, ""},
      {"home", "example.org&myip=1.2.3.4", NamesResult::kBadName, ""},
  };
  // A refusal must leave no half-built name behind: joined is empty and count is 0 for every
  // result but kOk.
  for (const Case &c : cases) {
    UpdateNames names;
    EXPECT_EQ(HostModeNames(c.hostname, c.domain, &names), c.result) << c.hostname << " " << c.domain;
    EXPECT_STREQ(names.joined, c.joined);
    EXPECT_EQ(names.count, c.result == NamesResult::kOk ? 1 : 0);
  }
  // Hostname and Domain at the longest a host name can be, and one past it.
  const std::string label(63, 'h');
  // The domain is 63 + 1 + 63 + 1 + 61 = 189 characters; with the 63 of the hostname and the dot
  // between them that makes 253. One more "d" gives 254, though each label is still short enough.
  const std::string domain = label + "." + label + "." + std::string(61, 'd');
  UpdateNames names;
  EXPECT_EQ(HostModeNames(label.c_str(), domain.c_str(), &names), NamesResult::kOk);
  EXPECT_EQ(std::string(names.joined), label + "." + domain);
  EXPECT_EQ(HostModeNames(label.c_str(), (domain + "d").c_str(), &names), NamesResult::kBadName);
}

// Names are taken from left to right and the first bad one stops the work. Those accepted before
// it stay in joined and count, and the index counts from 0: "a.example,,b.example" keeps one name
// and reports 1, the empty entry.
TEST(UpdateNames, group_mode_splits_trims_and_checks_every_name) {
  struct Case {
    std::string group;
    NamesResult result;
    std::string joined;
    int count;
    int bad_index;
  };
  // Blanks around a name and one final dot go before the names are compared, and case does not
  // count: "A.EXAMPLE." is the same as "a.example", so the third entry is reported as a duplicate
  // at index 2.
  const Case cases[] = {
      {"a.example", NamesResult::kOk, "a.example", 1, -1},
      {"a.example,b.example", NamesResult::kOk, "a.example,b.example", 2, -1},
      {" a.example ,\tb.example. , c.example ", NamesResult::kOk, "a.example,b.example,c.example", 3, -1},
      {"", NamesResult::kEmpty, "", 0, -1},
      {" \t ", NamesResult::kEmpty, "", 0, -1},
      {"a.example,,b.example", NamesResult::kBadName, "a.example", 1, 1},
      {"a.example,", NamesResult::kBadName, "a.example", 1, 1},
      {",a.example", NamesResult::kBadName, "", 0, 0},
      {"a.example;b.example", NamesResult::kBadName, "", 0, 0},
      {"a.example,b example", NamesResult::kBadName, "a.example", 1, 1},
      {"a.example&myip=6.6.6.6", NamesResult::kBadName, "", 0, 0},
      {"a.example,b.example,A.EXAMPLE.", NamesResult::kDuplicate, "a.example,b.example", 2, 2},
  };
  for (const Case &c : cases) {
    UpdateNames names;
    // -1 stands for no name at fault, which also holds for an empty group.
    int bad = -1;
    EXPECT_EQ(GroupModeNames(c.group.c_str(), &names, &bad), c.result) << c.group;
    EXPECT_EQ(names.joined, c.joined) << c.group;
    EXPECT_EQ(names.count, c.count) << c.group;
    EXPECT_EQ(bad, c.bad_index) << c.group;
  }
}

TEST(UpdateNames, group_mode_takes_twenty_names_and_refuses_the_twenty_first) {
  std::string group;
  // The names run from n0 to n19, all different, so that no duplicate is reported ahead of the
  // limit. The extra n20 then has index 20, equal to kMaxUpdateNames.
  for (int i = 0; i < kMaxUpdateNames; ++i)
    group += (i > 0 ? "," : "") + std::string("n") + std::to_string(i) + ".example";
  UpdateNames names;
  // The index pointer may be null when the caller has no use for it.
  ASSERT_EQ(GroupModeNames(group.c_str(), &names, nullptr), NamesResult::kOk);
  EXPECT_EQ(names.count, kMaxUpdateNames);
  EXPECT_EQ(names.joined, group);
  int bad = -1;
  EXPECT_EQ(GroupModeNames((group + ",n20.example").c_str(), &names, &bad), NamesResult::kTooMany);
  EXPECT_EQ(bad, kMaxUpdateNames);

  // Twenty names at the longest fill the joined text exactly.
  const std::string label(63, 'x');
  std::string longest_group;
  for (int i = 0; i < kMaxUpdateNames; ++i) {
    // The two-digit number keeps the names distinct and equally long: 59 + 2 = 61 for the tail, 3
    // * 64 + 61 = 253 for the name. Twenty of them with 19 commas make 5079 characters, and the
    // closing zero takes the last byte of kUpdateNamesSize.
    const std::string tail = std::string(59, 'a') + (i < 10 ? "0" : "") + std::to_string(i);
    longest_group += (i > 0 ? "," : "") + label + "." + label + "." + label + "." + tail;
  }
  ASSERT_EQ(GroupModeNames(longest_group.c_str(), &names, nullptr), NamesResult::kOk);
  EXPECT_EQ(std::string(names.joined).size(), kUpdateNamesSize - 1);
}

TEST(UpdateNames, name_at_gives_each_name_in_order) {
  UpdateNames names;
  ASSERT_EQ(GroupModeNames("a.example, bb.example ,ccc.example", &names, nullptr), NamesResult::kOk);
  char name[kMaxHostNameLength + 1];
  // Index 3 is one past the last name and gives an empty string.
  const char *expected[] = {"a.example", "bb.example", "ccc.example", ""};
  for (int i = 0; i < 4; ++i) {
    NameAt(names, i, name, sizeof name);
    EXPECT_STREQ(name, expected[i]) << i;
  }
  // Four bytes hold three characters and the closing zero, so a name that does not fit is cut and
  // still terminated.
  char small[4];
  NameAt(names, 1, small, sizeof small);
  EXPECT_STREQ(small, "bb.");
}

}  // namespace
