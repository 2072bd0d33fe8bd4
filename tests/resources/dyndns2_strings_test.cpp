// SPDX-License-Identifier: GPL-2.0-or-later
// The dyndns2 messages in the program file and the German module: each row's
// text is there, with exactly its conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "resources/program_resources.h"
#include "resources/resource_ids.h"
#include "tests/resources/resource_lookup.h"
#include "update/dyndns2_messages.h"

namespace {

using resource_test::FindString;
using resource_test::GermanModule;

// Takes every dyndns2 result code through its message row to the string with that row's id, first
// in both modules, then in the program file alone. ExpectRow compares a text's conversions with
// its row; its fatal check leaves only ExpectRow, so one missing text does not keep the later rows
// from being checked.
void ExpectRow(const ResourceModule &m, const Dyndns2Message &row) {
  const char *text = FindString(m, row.id);
  ASSERT_NE(text, nullptr) << "id " << row.id;
  EXPECT_TRUE(Dyndns2FormatMatches(text, row)) << "id " << row.id << ": " << text;
}

TEST(StringTableDyndns2, both_modules_hold_every_message_with_its_conversions) {
  const ResourceModule *german = GermanModule();
  ASSERT_NE(german, nullptr);
  for (const ResourceModule *m : {ProgramResources(), german}) {
    // Codes are walked as plain numbers from 0, so kNoAnswer must stay the highest; a code placed
    // after it would go unchecked.
    for (int code = 0; code <= static_cast<int>(Dyndns2Code::kNoAnswer); ++code)
      ExpectRow(*m, FindDyndns2Message(static_cast<Dyndns2Code>(code)));
    ExpectRow(*m, NeedlessNochgMessage());
  }
}

TEST(StringTableDyndns2, final_and_retried_outcomes_say_so) {
  for (int code = 0; code <= static_cast<int>(Dyndns2Code::kNoAnswer); ++code) {
    const Dyndns2Code c = static_cast<Dyndns2Code>(code);
    const std::string text = FindString(*ProgramResources(), FindDyndns2Message(c).id);
    switch (KindOf(c)) {
      case Dyndns2Kind::kFinal: EXPECT_NE(text.find("background updating stops"), std::string::npos) << text; break;
      case Dyndns2Kind::kProviderTrouble: EXPECT_NE(text.find("30 minutes"), std::string::npos) << text; break;
      // A success promises neither a stop nor a wait, so no phrase is looked for.
      case Dyndns2Kind::kSuccess: break;
    }
  }
}

}  // namespace
