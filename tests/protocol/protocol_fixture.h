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
#include <fstream>
#include <sstream>
#include <string>

#include "platform/net/net.h"
#include "state/client_state.h"
#include "tests/support/fake_service.h"

class ProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KIVRO_NET_TIMEOUT", "5", 1);
    net::SetBlockingCheck(StateLockHeld);
    ClientState = ClientStateRecord{};
    std::snprintf(ServiceHost, sizeof ServiceHost, "%s", "localhost");
    ASSERT_TRUE(service_.Start()) << service_.Error();
    char folder[] = "/tmp/kivro-protocol-test.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
    old_folder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
  }

  void TearDown() override {
    service_.Stop();
    net::SetSocketEnv(nullptr);
    net::SetBlockingCheck(nullptr);
    std::filesystem::current_path(old_folder_);
    std::filesystem::remove_all(folder_);
    unsetenv("KIVRO_NET_TIMEOUT");
  }

  static std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string Answer() const { return std::string(ClientState.RequestBuffer); }

  FakeService service_;
  std::filesystem::path folder_;
  std::filesystem::path old_folder_;
};

/// Seconds since start, for bounding time-outs.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
