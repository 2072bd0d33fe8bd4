// SPDX-License-Identifier: GPL-2.0-or-later
// The accounts, hosts and groups the service knows, read from a key file:
//
//   [service]
//   refused_agents=OS/2 QEV 0.*;BadClient*   (glob patterns, '*' and '?')
//   [account NAME]
//   password_hash=$argon2id$...   (update-service --hash-password)
//   banned=false
//   allow_private=false           (accept private and loopback addresses)
//   answer=CODE                   (/nic/update answers CODE whatever is asked)
//   [host FQDN]
//   account=NAME
//   disabled=false
//   redirect=false                (a web redirect: never updated)
//   answer=CODE                   (this name's line of /nic/update is CODE)
//
// CODE is a dyndns2 answer (badauth, !donator, notfqdn, nohost, numhost,
// abuse, badagent, dnserr, 911), "text:" and a line of one's own, or, for an
// account, an HTTP code: 401, 403 or 5xx.
//   [group NAME]
//   account=NAME
//   hosts=a.example.org;b.example.org
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

struct Account {
  std::string password_hash;  // empty: no login possible
  bool banned = false;
  bool allow_private = false;
  std::string answer;  // empty: answers as the account's hosts are
};

struct Host {
  std::string account;
  bool disabled = false;
  bool redirect = false;
  std::string answer;  // empty: answers as the host is
};

struct Group {
  std::string account;
  std::vector<std::string> hosts;  // lower-case names, each a [host] of the same account
};

struct ServiceConfig {
  std::map<std::string, Account> accounts;
  std::map<std::string, Host> hosts;  // keyed by lower-case name
  std::map<std::string, Group> groups;
  std::vector<std::string> refused_agents;

  /// True when the User-Agent value matches a refused pattern.
  bool RefusesAgent(const std::string &agent) const;
};

/// Host names compare without regard to ASCII case, as DNS names do.
std::string NormaliseHostName(const std::string &name);

/// Reads and checks the key file. Problems that make it unusable (unparsable,
/// a host of an unknown account, a hash that is not one) fill error; doubtful
/// but harmless ones (an unknown key, a clear password key) go to warnings.
std::optional<ServiceConfig> LoadServiceConfig(const std::string &path, std::string &error,
                                               std::vector<std::string> &warnings);
