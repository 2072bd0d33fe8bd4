// SPDX-License-Identifier: GPL-2.0-or-later
// What a transport fault does to each operation that talks to the service:
// the fault's result passes through unchanged, within the transaction's
// deadline, and the operation leaves nothing behind (no address, no copy of
// the request, no error file). One table over operation and fault.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>

#include "protocol/update_request.h"
#include "protocol/visible_address.h"
#include "tests/protocol/protocol_fixture.h"

namespace {

using std::chrono::milliseconds;

// One row of the table: run makes any preparation and calls the operation, and expect_nothing_left
// then inspects ClientState for what must be gone.
struct Operation {
  const char *name;
  const char *answer;  // a whole answer the operation takes
  UpdateResult (*run)(int port);
  void (*expect_nothing_left)();
};

// Starts from a plausible old address, so that finding "---" afterwards proves the failed query
// replaced it.
UpdateResult QueryIntoNatAddress(int port) {
  std::snprintf(ClientState.NatAddress, sizeof ClientState.NatAddress, "%s", "10.9.9.9");
  return QueryVisibleAddress(ClientState.NatAddress, port);
}

void ExpectNoAddress() { EXPECT_STREQ(ClientState.NatAddress, "---"); }

UpdateResult UpdateHost(int port) { return SendUpdate("h.example", port); }

void ExpectRequestWiped() {
  // Takes the buffer at its full size, since a remnant could stand behind a zero byte where a C
  // string would end.
  const std::string buffer(ClientState.RequestBuffer, sizeof ClientState.RequestBuffer);
  EXPECT_EQ(buffer.find("s3cret"), std::string::npos) << "the password is left in RequestBuffer";
}

const Operation kOperations[] = {
    {"visible_address", "x\n1.2.3.4", QueryIntoNatAddress, ExpectNoAddress},
    {"update", "HTTP/1.0 200 OK\r\n\r\nstatus=1", UpdateHost, ExpectRequestWiped},
};

struct Fault {
  const char *name;
  const char *host;
  int port;  // 81: nothing listens there
  FakeAction (*action)(const std::string &answer);
  UpdateResult expected;
  int error_number;  // errno as the operation leaves it; -1: its line names none
};

const Fault kFaults[] = {
    {"unresolvable", "nothing.invalid", 80, [](const std::string &a) { return FakeAction::Answer(a); },
     ResultResolveFailed, -1},
    {"refused", "localhost", 81, [](const std::string &a) { return FakeAction::Answer(a); }, ResultConnectFailed,
     ECONNREFUSED},
    {"reset_mid_answer", "localhost", 80,
     [](const std::string &a) { return FakeAction::Reset(a.substr(0, a.size() / 2)); }, ResultReadFailed, ECONNRESET},
    {"silent", "localhost", 80, [](const std::string &) { return FakeAction::Silence(); }, ResultReadTimedOut, -1},
    {"trickling_peer", "localhost", 80, [](const std::string &a) { return FakeAction::Trickle(a, milliseconds(100)); },
     ResultReadTimedOut, -1},
};

class TransportFailure : public ProtocolTest, public ::testing::WithParamInterface<std::tuple<Operation, Fault>> {
 protected:
  void SetUp() override {
    // Runs first, so that the settings below are put on top of what the base fixture prepares.
    ProtocolTest::SetUp();
    setenv("KIVRO_NET_TIMEOUT", "0.5", 1);
    std::snprintf(ClientState.Login, sizeof ClientState.Login, "%s", "alice");
    std::snprintf(ClientState.Password, sizeof ClientState.Password, "%s", "s3cret");
    std::snprintf(ClientState.CurrentAddress, sizeof ClientState.CurrentAddress, "%s", "192.0.2.17");
  }
};

TEST_P(TransportFailure, passes_through_within_the_deadline_and_leaves_nothing) {
  const auto &[operation, fault] = GetParam();
  std::snprintf(ServiceHost, sizeof ServiceHost, "%s", fault.host);
  service_.SetDefault(80, fault.action(operation.answer));
  const auto start = std::chrono::steady_clock::now();
  errno = EINPROGRESS;  // what an earlier call may have left
  const UpdateResult result = operation.run(fault.port);
  const int error_number = errno;
  EXPECT_EQ(result, fault.expected);
  // The line of the result names the failing call's own error.
  if (fault.error_number >= 0) {
    EXPECT_EQ(error_number, fault.error_number) << std::strerror(error_number);
  }
  EXPECT_LT(SecondsSince(start), 3.0);
  operation.expect_nothing_left();
  EXPECT_FALSE(std::filesystem::exists("kivro.err"));
}

// Two operations and five faults make ten tests.
INSTANTIATE_TEST_SUITE_P(OperationAndFault, TransportFailure,
                         ::testing::Combine(::testing::ValuesIn(kOperations), ::testing::ValuesIn(kFaults)),
                         [](const auto &param_info) {
                           // Gives names such as update_silent. They must be unique and hold only
                           // letters, digits and underscores.
                           return std::string(std::get<0>(param_info.param).name) + "_" +
                                  std::get<1>(param_info.param).name;
                         });

}  // namespace
