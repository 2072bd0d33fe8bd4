// SPDX-License-Identifier: GPL-2.0-or-later
// The decision behind "/update.php": account, host or group, address, status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "tools/update-service/address_store.h"
#include "tools/update-service/http_request.h"
#include "tools/update-service/service_config.h"

/// Status numbers the service answers with.
enum UpdateStatus : int {
  kStatusAlreadySet = 0,
  kStatusSet = 1,
  kStatusNoHost = 2,
  kStatusBadPassword = 3,
  kStatusNoUser = 4,
  kStatusBanned = 6,
  kStatusPrivateAddress = 7,
  kStatusHostDisabled = 8,
  kStatusWebRedirect = 9,
  kStatusNoGroup = 10,
  kStatusGroupSet = 11,
  kStatusGroupAlreadySet = 12,
  kStatusClientDisabled = 99,
};

struct UpdateInput {
  QueryValues query;  // decoded
  std::optional<std::pair<std::string, std::string>> basic_auth;
  std::string agent;
  std::optional<std::uint32_t> caller;  // the peer's address, host byte order; none over IPv6
};

struct UpdateOutcome {
  int http_code = 200;
  int status = -1;      // the status to answer when http_code is 200
  std::string detail;   // a short text for the answer and the log, never a secret
  std::string user;     // who asked, for the log
  std::string name;     // the host or group asked for, for the log
  std::string address;  // the address asked for, for the log
};

/// Decides one update and, when an address changes, stores it.
UpdateOutcome HandleUpdate(const ServiceConfig &config, AddressStore &store, const UpdateInput &input);
