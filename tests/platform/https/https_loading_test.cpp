// SPDX-License-Identifier: GPL-2.0-or-later
// The module is opened only when a GET asks for it, and brings curl with it.
#include <gtest/gtest.h>

#include <string>

#include "platform/https/https_client.h"
#include "platform/net/net.h"
#include "tests/support/test_files.h"

namespace {

TEST(HttpsLoading, the_module_and_curl_are_mapped_only_once_asked_for) {
  EXPECT_FALSE(HttpsModuleLoaded());
  std::string maps = ReadFile("/proc/self/maps");
  EXPECT_EQ(maps.find("kivro-https.so"), std::string::npos);
  EXPECT_EQ(maps.find("libcurl"), std::string::npos);

  char why[256] = "";
  ASSERT_TRUE(LoadHttpsModule(why, sizeof why)) << why;
  EXPECT_TRUE(HttpsModuleLoaded());
  maps = ReadFile("/proc/self/maps");
  EXPECT_NE(maps.find("kivro-https.so"), std::string::npos);
  EXPECT_NE(maps.find("libcurl-gnutls"), std::string::npos);
  EXPECT_TRUE(LoadHttpsModule(why, sizeof why)) << "a second load must find the first";
}

bool AlwaysHeld() { return true; }

// A provider's GET is network work like a connect: under a lock it aborts,
// before any module is loaded or byte sent.
TEST(HttpsBlockingCheckDeathTest, a_get_under_a_lock_aborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        net::SetBlockingCheck(AlwaysHeld);
        KivroHttpsAnswer answer{};
        HttpsGet(KivroHttpsRequest{}, &answer);
      },
      "HttpsGet called while a lock is held");
}

}  // namespace
