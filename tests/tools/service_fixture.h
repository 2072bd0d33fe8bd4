// SPDX-License-Identifier: GPL-2.0-or-later
// A fixture with the real service running on a config of accounts that cover
// every status the service can answer.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/service_process.h"

/// Passwords of the fixture's accounts.
inline constexpr const char *kDemoPass = "demo-pass";
inline constexpr const char *kStrictPass = "strict-pass";
inline constexpr const char *kOtherPass = "other-pass";
inline constexpr const char *kBannedPass = "banned-pass";
/// Characters that would end or split a query value unless encoded.
inline constexpr const char *kOddUser = "odd user&x=1";
inline constexpr const char *kOddPass = "p&a=s s%25+?#";

/// The fixture's key file; hashes use the minimum cost so tests stay fast.
std::string StandardConfig();

class UpdateServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  /// A clean stop is part of every test: a sanitizer report in the service fails it.
  void TearDown() override;

  /// Starts (again) on the config file as it is now.
  void Restart(const std::vector<std::string> &extra_args = {});

  /// Sends request on the first port and returns the whole answer.
  Reply Send(const std::string &request);

  /// An update in the client's exact form; its status (-1000 when none).
  int Update(const std::string &user, const std::string &pass, const std::string &key, const std::string &name,
             const std::string &ip, const std::string &agent = "OS/2 QEV 1.0.0");

  TempFolder dir_;
  ServiceProcess service_{dir_};
};
