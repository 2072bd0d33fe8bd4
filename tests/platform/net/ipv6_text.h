// SPDX-License-Identifier: GPL-2.0-or-later
// IPv6 addresses to and from their text, for the tests' tables.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

namespace testing_net {

/// The address's text as inet_ntop writes it.
inline std::string Text(const in6_addr &a) {
  char text[INET6_ADDRSTRLEN];
  inet_ntop(AF_INET6, &a, text, sizeof text);
  return text;
}

/// The address of a text the test wrote; a failure when it is none.
inline in6_addr Address(const std::string &text) {
  in6_addr a{};
  EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), &a), 1) << text;
  return a;
}

}  // namespace testing_net
