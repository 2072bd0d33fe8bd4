// SPDX-License-Identifier: GPL-2.0-or-later
// The stored addresses: they survive a restart, and a damaged store is never
// overwritten.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/percent_encoding.h"
#include "tests/tools/service_fixture.h"

namespace {

// Checks the stored addresses from outside, by the status of repeated updates and by the text of
// the state file. An update that repeats the stored address answers 0 for a host and 12 for a
// group, while a new one answers 1 or 11, so the status shows what the service remembers after a
// restart or a failed write. A state file that cannot be parsed must stop the start and stay as it
// is.
class UpdateServiceStateTest : public UpdateServiceTest {};

TEST_F(UpdateServiceStateTest, addresses_survive_a_restart) {
  EXPECT_EQ(Update("demo", kDemoPass, "host", "home.example.org", "203.0.113.9"), 1);
  EXPECT_EQ(Update("strict", kStrictPass, "groupname", "strictgroup", "203.0.113.10"), 11);
  Restart();
  // The answers 0 and 12 are possible only if the addresses were read back from the file. The
  // office host was never set, so it still answers 1 below.
  EXPECT_EQ(Update("demo", kDemoPass, "host", "home.example.org", "203.0.113.9"), 0);
  EXPECT_EQ(Update("strict", kStrictPass, "groupname", "strictgroup", "203.0.113.10"), 12);
  EXPECT_EQ(Update("demo", kDemoPass, "host", "office.example.org", "203.0.113.9"), 1);

  const std::string state = ReadFile(service_.state_path());
  EXPECT_NE(state.find("home.example.org=203.0.113.9"), std::string::npos) << state;
  // A group's address is stored for its host, not under the name of the group.
  EXPECT_NE(state.find("strict.example.org=203.0.113.10"), std::string::npos) << state;
}

TEST_F(UpdateServiceStateTest, damaged_state_file_stops_the_start_and_is_kept) {
  ASSERT_EQ(service_.Stop(), 0);
  const std::string damaged = "this is [not a key file\n\x01\x02";
  WriteFile(service_.state_path(), damaged);
  EXPECT_FALSE(service_.Start());
  // The message has to name the damaged file, so that the user knows which one to look at.
  EXPECT_NE(service_.StderrText().find(service_.state_path()), std::string::npos) << service_.StderrText();
  EXPECT_EQ(ReadFile(service_.state_path()), damaged);
}

TEST_F(UpdateServiceStateTest, failed_store_write_answers_500_and_keeps_the_old_address) {
  EXPECT_EQ(Update("demo", kDemoPass, "host", "home.example.org", "203.0.113.1"), 1);
  // A folder in place of the temporary file's target makes the rename fail.
  ASSERT_EQ(std::remove(service_.state_path().c_str()), 0);
  // The order matters: the file must be gone before a folder can take its name, and a file cannot
  // be renamed onto a folder.
  ASSERT_EQ(mkdir(service_.state_path().c_str(), 0700), 0);
  const Reply reply = Send(ClientRequest("/update.php?username=demo&pass=" + PercentEncoded(kDemoPass) +
                                         "&host=home.example.org&ip=203.0.113.2"));
  EXPECT_EQ(HttpCode(reply.raw), 500) << reply.raw;
  EXPECT_EQ(reply.raw.find("status="), std::string::npos);
  // The folder is removed before the next update, so that the path is free again if the service
  // needs to write.
  ASSERT_EQ(rmdir(service_.state_path().c_str()), 0);
  // The address in memory is still the old one.
  EXPECT_EQ(Update("demo", kDemoPass, "host", "home.example.org", "203.0.113.1"), 0);
}

}  // namespace
