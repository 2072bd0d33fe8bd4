// SPDX-License-Identifier: GPL-2.0-or-later
// A veth pair lan0 (the interface under test) and lan1 (its peer) in the
// test's own namespace, made for each case and removed after it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace testing_net {

/// Runs a shell command quietly; its exit status.
inline int Shell(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

class VethTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Shell("ip link del lan0");
    ASSERT_EQ(Shell("ip link add lan0 type veth peer name lan1"), 0) << "cannot create a veth pair";
  }
  void TearDown() override { Shell("ip link del lan0"); }

  /// Both ends up, so that lan0 has a carrier.
  static void Up() {
    ASSERT_EQ(Shell("ip link set lan1 up"), 0);
    ASSERT_EQ(Shell("ip link set lan0 up"), 0);
  }
};

}  // namespace testing_net
