// SPDX-License-Identifier: GPL-2.0-or-later
// A fixture for protocol tests: the fake service on 127.0.0.1 ports 80 and
// 8245 (inside the test's network namespace), ServiceHost "localhost", a
// fresh ClientState, a short transaction deadline, a private current folder
// for the error file, and the network layer's check that no lock is held
// across a network call.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/net/net.h"
#include "state/client_state.h"
#include "tests/support/fake_service.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

class ProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net::SetBlockingCheck(StateLockHeld);
    ClientState = ClientStateRecord{};
    std::snprintf(ServiceHost, sizeof ServiceHost, "%s", "localhost");
    ASSERT_TRUE(service_.Start()) << service_.Error();
    old_folder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
  }

  void TearDown() override {
    service_.Stop();
    net::SetSocketEnv(nullptr);
    net::SetBlockingCheck(nullptr);
    std::filesystem::current_path(old_folder_);
  }

  std::string Answer() const { return std::string(ClientState.RequestBuffer); }

  ScopedEnv timeout_{"KIVRO_NET_TIMEOUT", "5"};  // a test may shorten it
  FakeService service_;
  TempFolder temp_folder_{"kivro-protocol-test"};
  const std::filesystem::path folder_{temp_folder_.path()};  // the working directory of the test
  std::filesystem::path old_folder_;
};

/// Seconds since start, for bounding time-outs.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
