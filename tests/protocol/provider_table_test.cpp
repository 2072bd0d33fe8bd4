// SPDX-License-Identifier: GPL-2.0-or-later
// The provider table's rules: every row can be sent to as it stands.
#include "protocol/provider_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "protocol/update_names.h"

namespace {

bool IsHost(std::string_view host) { return IsHostName(host.data(), host.size()); }

/// True for a path the request can carry as it stands: from '/', printable,
/// nothing that would end the path or the request line.
bool IsRequestPath(std::string_view path) {
  if (path.empty() || path[0] != '/') return false;
  for (char c : path)
    if (c <= ' ' || c > '~' || c == '#' || c == '"' || c == '<' || c == '>' || c == '\\') return false;
  return true;
}

/// True for "http://host/path" or "https://host/path" (https only when
/// https_only is set), the host a host name.
bool IsPageAddress(std::string_view url, bool https_only) {
  std::string_view rest;
  if (url.substr(0, 8) == "https://") {
    rest = url.substr(8);
  } else if (!https_only && url.substr(0, 7) == "http://") {
    rest = url.substr(7);
  } else {
    return false;
  }
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  return IsHost(rest.substr(0, slash)) && IsRequestPath(rest.substr(slash));
}

// The rows whose check-ip page is served over plain HTTP only.
const std::set<std::string> kPlainCheckIp = {"dyn", "noip", "dnsomatic", "dynu", "loopia"};

TEST(ProviderTable, holds_every_provider_people_ask_for) {
  const char *const names[] = {"dyn",      "noip", "dnsomatic", "he",  "nsupdate",   "dynv6",      "desec",  "dynu",
                               "selfhost", "inwx", "strato",    "ovh", "infomaniak", "variomedia", "loopia", "custom"};
  for (const char *name : names) EXPECT_NE(FindProvider(name), nullptr) << name;
  EXPECT_STREQ(Providers().back().name, kCustomProvider);
}

TEST(ProviderTable, every_row_keeps_the_table_rules) {
  std::set<std::string> seen;
  for (const Provider &p : Providers()) {
    SCOPED_TRACE(p.name);
    const std::string name = p.name;
    ASSERT_FALSE(name.empty());
    for (char c : name) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') << name;
    EXPECT_TRUE(seen.insert(name).second) << "twice";
    EXPECT_GT(std::strlen(p.label), 0u);
    const bool custom = name == kCustomProvider;
    if (custom) {
      EXPECT_STREQ(p.host, "");
    } else {
      EXPECT_TRUE(IsHost(p.host)) << p.host;
    }
    EXPECT_TRUE(IsRequestPath(p.path)) << p.path;
    if (*p.check_ip != '\0') {
      const bool plain = kPlainCheckIp.count(name) != 0;
      EXPECT_TRUE(IsPageAddress(p.check_ip, !plain)) << p.check_ip;
      if (plain) {
        EXPECT_EQ(std::string_view(p.check_ip).substr(0, 7), "http://") << "listed as plain HTTP";
      }
    } else {
      EXPECT_EQ(kPlainCheckIp.count(name), 0u) << "listed as plain HTTP without a page";
    }
    if (*p.check_ip6 != '\0') {
      EXPECT_TRUE(IsPageAddress(p.check_ip6, true)) << p.check_ip6;
    }
    if (p.ipv6 == Ipv6Form::kOwnRequest) {
      EXPECT_TRUE(IsHost(p.ipv6_host)) << p.ipv6_host;
    } else {
      EXPECT_STREQ(p.ipv6_host, "");
    }
  }
}

TEST(ProviderTable, lookup_ignores_case_and_knows_no_other_name) {
  struct Case {
    const char *name;
    const char *found;  // nullptr: none
  };
  const Case cases[] = {
      {"desec", "desec"},  {"DeSEC", "desec"}, {"CUSTOM", "custom"}, {"", nullptr},
      {"desec ", nullptr}, {"de", nullptr},    {"desecx", nullptr},  {"no-ip", nullptr},
  };
  for (const Case &c : cases) {
    const Provider *p = FindProvider(c.name);
    if (c.found == nullptr) {
      EXPECT_EQ(p, nullptr) << c.name;
    } else {
      ASSERT_NE(p, nullptr) << c.name;
      EXPECT_STREQ(p->name, c.found);
    }
  }
}

}  // namespace
