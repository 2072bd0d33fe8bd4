// SPDX-License-Identifier: GPL-2.0-or-later
// The dyndns2 message table: a row for every outcome, ids apart from every
// other message, and the priority each outcome's line carries.
#include "update/dyndns2_messages.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/base/journal_stream.h"
#include "resources/resource_ids.h"
#include "update/result_messages.h"

namespace {

using C = Dyndns2Code;

constexpr C kEveryCode[] = {C::kGood,    C::kNochg,         C::kBadAuth,         C::kNotDonator,    C::kNotFqdn,
                            C::kNoHost,  C::kNumHost,       C::kAbuse,           C::kBadAgent,      C::kHttpDenied,
                            C::kDnsErr,  C::kServerTrouble, C::kHttpServerError, C::kHttpThrottled, C::kUnknown,
                            C::kNoAnswer};

TEST(Dyndns2Messages, every_outcome_has_a_row_of_its_own) {
  std::set<unsigned short> ids;
  for (C code : kEveryCode) {
    const Dyndns2Message &row = FindDyndns2Message(code);
    EXPECT_EQ(row.code, code);
    EXPECT_TRUE(ids.insert(row.id).second) << row.id;
    EXPECT_TRUE(IsDyndns2MessageId(row.id));
    // The name and the address, in this order, start every message.
    ASSERT_GE(row.arg_count, 2) << row.id;
    EXPECT_EQ(row.args[0], Dyndns2MessageArg::kName);
    EXPECT_EQ(row.args[1], Dyndns2MessageArg::kAddress);
  }
  EXPECT_TRUE(ids.insert(NeedlessNochgMessage().id).second);
  EXPECT_TRUE(IsDyndns2MessageId(NeedlessNochgMessage().id));
  EXPECT_FALSE(IsDyndns2MessageId(kDyndns2StringBase - 1));
  EXPECT_FALSE(IsDyndns2MessageId(kNeedlessNochgString - 1));
  // No id of the own service's result table is taken.
  for (unsigned short id : ids) {
    EXPECT_GT(id, kResultStringBase + 99) << id;
    EXPECT_NE(id, kUnknownResultString);
  }
}

TEST(Dyndns2Messages, the_priority_follows_what_the_outcome_does) {
  for (C code : kEveryCode) {
    const int priority = FindDyndns2Message(code).priority;
    switch (KindOf(code)) {
      case Dyndns2Kind::kSuccess: EXPECT_EQ(priority, kPriorityInfo) << static_cast<int>(code); break;
      case Dyndns2Kind::kProviderTrouble: EXPECT_EQ(priority, kPriorityWarning) << static_cast<int>(code); break;
      case Dyndns2Kind::kFinal: EXPECT_EQ(priority, kPriorityError) << static_cast<int>(code); break;
    }
  }
  EXPECT_EQ(NeedlessNochgMessage().priority, kPriorityWarning);
  EXPECT_EQ(NeedlessNochgMessage().code, C::kNochg);
}

TEST(Dyndns2Messages, a_format_matches_only_its_row) {
  const Dyndns2Message &two = FindDyndns2Message(C::kGood);
  const Dyndns2Message &three = FindDyndns2Message(C::kUnknown);
  EXPECT_TRUE(Dyndns2FormatMatches("%s set to %s.", two));
  EXPECT_TRUE(Dyndns2FormatMatches("%s set to %s, 100%%.", two));
  EXPECT_FALSE(Dyndns2FormatMatches("%s set.", two));
  EXPECT_FALSE(Dyndns2FormatMatches("%s set to %d.", two));
  EXPECT_FALSE(Dyndns2FormatMatches("%s set to %s %s.", two));
  EXPECT_FALSE(Dyndns2FormatMatches("%s set to %n.", two));
  EXPECT_FALSE(Dyndns2FormatMatches("%s set to %*s.", two));
  EXPECT_TRUE(Dyndns2FormatMatches("%s %s '%s'", three));
  EXPECT_FALSE(Dyndns2FormatMatches("%s %s", three));
}

}  // namespace
