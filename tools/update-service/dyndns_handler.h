// SPDX-License-Identifier: GPL-2.0-or-later
// The decision behind "/nic/update", the dyndns2 update protocol: Basic
// authentication, one or more comma-separated names, the A record from
// myip=<v4> (or myip=<v4>,<v6> for both), the AAAA record from myipv6=<v6>,
// and one answer line per name in the order asked. The account and host
// configuration can fix any answer the protocol has (service_config.h).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/update-service/address_store.h"
#include "tools/update-service/http_request.h"
#include "tools/update-service/service_config.h"

/// The most names one request may carry; more get "numhost".
inline constexpr std::size_t kMaxDyndnsNames = 20;

struct DyndnsInput {
  QueryValues query;  // decoded
  std::optional<std::pair<std::string, std::string>> basic_auth;
  std::string agent;
  std::string caller;  // the peer's address as text
  bool caller_is_v6 = false;
};

struct DyndnsOutcome {
  int http_code = 200;
  std::vector<std::string> lines;  // the answer lines when http_code is 200
  std::string detail;              // the reason of another code, never a secret
  std::string user;                // who asked, for the log
  std::string names;               // the names asked for, for the log
  std::string addresses;           // the addresses asked for, for the log
};

/// Decides one update and stores the addresses that change.
DyndnsOutcome HandleDyndnsUpdate(const ServiceConfig &config, AddressStore &store, const DyndnsInput &input);

/// True for an answer the configuration may fix: a dyndns2 code, "text:"
/// and a line of its own, or (where http_allowed) 401, 403 or a 5xx code.
bool IsConfigurableAnswer(const std::string &answer, bool http_allowed);
