// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/client_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

TEST(ClientStateRecord, static_start_is_zero_with_socket_minus_one) {
  // A fresh record, as static storage holds it before start-up.
  static ClientStateRecord fresh{};
  // Value-initialising the record still gives -1 here, not 0, since 0 is itself a valid
  // descriptor.
  EXPECT_EQ(fresh.ServiceSocket, -1);
  EXPECT_STREQ(fresh.Login, "");
  EXPECT_STREQ(fresh.CurrentAddress, "");
  EXPECT_EQ(fresh.IpSource, 0);
  EXPECT_EQ(fresh.IntervalIndex, 0);
  EXPECT_EQ(fresh.hwndStatusPage, 0u);
  EXPECT_EQ(sizeof fresh.Login, 80u);
  EXPECT_EQ(sizeof fresh.LastIP, 16u);
  EXPECT_EQ(sizeof fresh.RequestBuffer, 8192u);
  EXPECT_EQ(sizeof fresh.CountryInfo, 44u);
}

TEST(ClientStateRecord, interval_table_gives_seconds) {
  // One entry per index below kIntervalCount, so the two must change together; index 3, for
  // example, gives 1800 seconds.
  const std::uint32_t expected[] = {300, 600, 1200, 1800, 3600};
  for (int i = 0; i < kIntervalCount; ++i) EXPECT_EQ(IntervalSeconds(i), expected[i]) << i;
}

TEST(ClientStateRecord, service_host_comes_from_the_environment) {
  struct Case {
    const char *value;  // nullptr: unset
    std::string expected;
  };
  // Order matters: the empty value follows a real name, so its "localhost" cannot be left over
  // from the row before.
  const Case cases[] = {
      {nullptr, "localhost"},
      {"members.example.test", "members.example.test"},
      {"", "localhost"},
      {nullptr, "localhost"},
  };
  std::string too_long(254, 'h');
  for (const Case &c : cases) {
    if (c.value)
      setenv("KIVRO_SERVICE_HOST", c.value, 1);
    else
      unsetenv("KIVRO_SERVICE_HOST");
    LoadServiceHost();
    EXPECT_EQ(std::string(ServiceHost), c.expected) << (c.value ? c.value : "(unset)");
  }
  // A name of 254 characters is not cut to fit; the result is "localhost".
  setenv("KIVRO_SERVICE_HOST", too_long.c_str(), 1);
  LoadServiceHost();
  EXPECT_STREQ(ServiceHost, "localhost");
  // ServiceHost outlives this test, and unsetting the variable changes it only through another
  // load.
  unsetenv("KIVRO_SERVICE_HOST");
  LoadServiceHost();
}

TEST(ClientStateLock, held_is_per_thread) {
  EXPECT_FALSE(StateLockHeld());
  {
    StateLockGuard hold;
    EXPECT_TRUE(StateLockHeld());
    // Starts as true, so the check passes only if the thread really stored false; join() makes
    // that store visible here.
    bool other = true;
    std::thread([&] { other = StateLockHeld(); }).join();
    EXPECT_FALSE(other);
  }
  EXPECT_FALSE(StateLockHeld());
}

}  // namespace
