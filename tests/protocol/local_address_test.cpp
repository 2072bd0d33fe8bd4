// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/local_address.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "state/client_state.h"

namespace {

// Gives 0 only when the command ran and succeeded; its output is dropped.
int Shell(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Interfaces made in the test's own network namespace:
//   lan0  veth, up, 10.20.30.1/24
//   lan1  its peer, down, with an address all the same (10.20.30.2/24)
//   lan2  tun, up, no address (only when /dev/net/tun can be opened)
class LocalAddress : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Clears what an aborted run may have left; failure is normal here and ignored. Deleting one
    // end of a veth pair removes the other, so lan1 needs no line of its own.
    Shell("ip link del lan0");
    Shell("ip link del lan2");
    ASSERT_EQ(Shell("ip link add lan0 type veth peer name lan1"), 0) << "cannot create a veth pair";
    ASSERT_EQ(Shell("ip addr add 10.20.30.1/24 dev lan0"), 0);
    ASSERT_EQ(Shell("ip addr add 10.20.30.2/24 dev lan1"), 0);
    // Only lan0 is brought up. With its peer down it has no carrier, yet ResultOk is expected for
    // it, so "up" means the administrative state.
    ASSERT_EQ(Shell("ip link set lan0 up"), 0);
    // Tries to open the device because its node can exist without being usable. A failure here
    // only makes the test that needs lan2 skip, while a missing veth pair fails the suite.
    const int tun = ::open("/dev/net/tun", O_RDWR);
    if (tun >= 0) {
      ::close(tun);
      tun_available_ = Shell("ip tuntap add dev lan2 mode tun") == 0 && Shell("ip link set lan2 up") == 0;
    }
  }
  static void TearDownTestSuite() {
    Shell("ip link del lan0");
    Shell("ip link del lan2");
  }
  static bool tun_available_;
};

bool LocalAddress::tun_available_ = false;

TEST_F(LocalAddress, each_interface_state_gives_its_result) {
  struct Case {
    const char *device;
    UpdateResult expected;
    const char *text;
    int error_number;  // errno after a failure: the failing call's, 0 where none failed; -1 after a success
  };
  const Case cases[] = {
      {"lan0", ResultOk, "10.20.30.1", -1},
      {"lo", ResultOk, "127.0.0.1", -1},
      {"lan1", ResultInterfaceDown, "---", 0},  // down wins over its address
      {"lan3", ResultNoInterfaceStatus, "---", ENODEV},
      {"", ResultNoInterfaceStatus, "---", ENODEV},
      {"abcdefghijklmno", ResultNoInterfaceStatus, "---", ENODEV},         // 15 characters, no such interface
      {"lan0-and-a-much-longer-name", ResultNoInterfaceStatus, "---", 0},  // refused before any call
  };
  for (const Case &c : cases) {
    char out[kAddressSize] = "10.9.9.9";
    errno = EINPROGRESS;  // as a connect of the worker leaves it
    const UpdateResult result = QueryLocalAddress(out, c.device);
    const int error_number = errno;
    EXPECT_EQ(result, c.expected) << c.device;
    EXPECT_STREQ(out, c.text) << c.device;
    if (c.error_number >= 0) {
      EXPECT_EQ(error_number, c.error_number) << c.device << ": " << std::strerror(error_number);
    }
  }
}

TEST_F(LocalAddress, up_without_an_address_gives_no_interface_address) {
  if (!tun_available_) GTEST_SKIP() << "/dev/net/tun cannot be opened here; no tun device to test with";
  char out[kAddressSize] = "10.9.9.9";
  errno = EINPROGRESS;
  EXPECT_EQ(QueryLocalAddress(out, "lan2"), ResultNoInterfaceAddress);
  const int error_number = errno;
  EXPECT_STREQ(out, "---");
  EXPECT_EQ(error_number, EADDRNOTAVAIL) << std::strerror(error_number);
}

TEST_F(LocalAddress, a_name_past_the_field_is_refused_not_cut) {
  // An interface with a name of the longest length the field holds.
  ASSERT_EQ(Shell("ip link add lan0abcdefghijk type veth peer name lan5"), 0);
  ASSERT_EQ(Shell("ip addr add 10.20.31.1/24 dev lan0abcdefghijk"), 0);
  ASSERT_EQ(Shell("ip link set lan0abcdefghijk up"), 0);
  char out[kAddressSize];
  // "lan0" and 11 letters make 15 characters, the most that fit an interface name field of 16
  // bytes with its terminator.
  EXPECT_EQ(QueryLocalAddress(out, "lan0abcdefghijk"), ResultOk);
  EXPECT_STREQ(out, "10.20.31.1");
  // One character more must not reach the interface of its first 15.
  EXPECT_EQ(QueryLocalAddress(out, "lan0abcdefghijkl"), ResultNoInterfaceStatus);
  EXPECT_STREQ(out, "---");
  // Takes its peer lan5 along, so later tests find only the suite's interfaces.
  Shell("ip link del lan0abcdefghijk");
}

TEST_F(LocalAddress, device_table_offers_exactly_the_interfaces_that_answer) {
  std::vector<std::string> offered;
  for (const char *device : DeviceTable) {
    char out[kAddressSize];
    if (QueryLocalAddress(out, device) == ResultOk) offered.push_back(device);
  }
  // The order is that of DeviceTable, so moving its entries breaks this comparison too.
  EXPECT_EQ(offered, (std::vector<std::string>{"lan0", "lo"}));
}

TEST_F(LocalAddress, client_state_fields_and_two_threads_at_once) {
  {
    // Held only while the field is written and released before the query.
    StateLockGuard lock;
    std::snprintf(ClientState.Device, sizeof ClientState.Device, "%s", "lan0");
  }
  EXPECT_EQ(QueryLocalAddress(ClientState.LocalAddress, ClientState.Device), ResultOk);
  EXPECT_STREQ(ClientState.LocalAddress, "10.20.30.1");

  // Each caller's conversion is its own.
  auto run = [](const char *device, const char *expected, int *mismatches) {
    // The two threads expect different addresses, so a conversion buffer shared between calls
    // would show up as a mismatch in one of them.
    for (int i = 0; i < 200; ++i) {
      char out[kAddressSize];
      if (QueryLocalAddress(out, device) != ResultOk || std::string(out) != expected) ++*mismatches;
    }
  };
  // One counter per thread, read only after both joins, so no lock is needed.
  int mismatches[2] = {0, 0};
  std::thread a(run, "lan0", "10.20.30.1", &mismatches[0]);
  std::thread b(run, "lo", "127.0.0.1", &mismatches[1]);
  a.join();
  b.join();
  EXPECT_EQ(mismatches[0], 0);
  EXPECT_EQ(mismatches[1], 0);
}

}  // namespace
