// SPDX-License-Identifier: GPL-2.0-or-later
// Standard error as the journal: a JOURNAL_STREAM naming standard error's
// device and inode gives each priority its prefix; anything else, none.
#include "platform/base/journal_stream.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

namespace {

// Forms the value from what fstat says of descriptor 2, as "device:inode" in decimal; an offset of
// 1 turns "5:12" into "5:13", the same device but another file. Each case changes JOURNAL_STREAM,
// then resets the journal state, then asks for the answer and the three prefixes, in that order.
std::string StderrIdentity(long long inode_offset = 0) {
  struct stat st {};
  EXPECT_EQ(fstat(2, &st), 0);
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
         std::to_string(static_cast<long long>(st.st_ino) + inode_offset);
}

TEST(JournalStream, prefixes_only_when_the_variable_names_standard_error) {
  const struct {
    const char *label;
    std::string value;
    // Tells a variable that is absent from one that is set but empty.
    bool set;
    bool journal;
  } cases[] = {
      {"names_stderr", StderrIdentity(), true, true},
      {"another_inode", StderrIdentity(1), true, false},
      {"unset", "", false, false},
      {"empty", "", true, false},
      {"garbage", "journal", true, false},
      {"trailing_text", StderrIdentity() + "x", true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    if (c.set)
      setenv("JOURNAL_STREAM", c.value.c_str(), 1);
    else
      unsetenv("JOURNAL_STREAM");
    ResetJournalStreamForTesting();
    EXPECT_EQ(StderrIsJournal(), c.journal);
    EXPECT_STREQ(JournalPrefix(kPriorityInfo), c.journal ? "<6>" : "");
    EXPECT_STREQ(JournalPrefix(kPriorityWarning), c.journal ? "<4>" : "");
    EXPECT_STREQ(JournalPrefix(kPriorityError), c.journal ? "<3>" : "");
  }
  // Later tests in this process must not meet the last case's value, so the state is reset once
  // more after the variable is gone.
  unsetenv("JOURNAL_STREAM");
  ResetJournalStreamForTesting();
}

}  // namespace
