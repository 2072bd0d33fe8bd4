// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/update-service/update_handler.h"

#include <map>

#include "tools/update-service/ipv4.h"
#include "tools/update-service/password.h"

namespace {

// Decides an update request by a fixed chain of checks, where the first that fails gives the
// answer. Malformed requests end in an HTTP error through Refuse; decisions about the account,
// host or address end in a status number through Answer. The outcome's user, address and name are
// filled along the way, so even an early refusal can be logged with what was known by then. The
// store is written only after all checks have passed.
const std::string *Find(const QueryValues &query, const char *key) {
  const auto it = query.find(key);
  return it == query.end() ? nullptr : &it->second;
}

// Leaves http_code at its default of 200, so the status is what gets answered.
UpdateOutcome &Answer(UpdateOutcome &out, int status, std::string detail) {
  out.status = status;
  out.detail = std::move(detail);
  return out;
}

// Leaves status at -1, as an HTTP error carries no status number.
UpdateOutcome &Refuse(UpdateOutcome &out, int http_code, std::string detail) {
  out.http_code = http_code;
  out.detail = std::move(detail);
  return out;
}

}  // namespace

UpdateOutcome HandleUpdate(const ServiceConfig &config, AddressStore &store, const UpdateInput &input) {
  UpdateOutcome out;
  const std::string *user = Find(input.query, "username");
  const std::string *pass = Find(input.query, "pass");
  // Each half falls back on its own: username=ann in the query with Basic credentials bob and x
  // tries ann with x.
  if (user == nullptr && input.basic_auth) user = &input.basic_auth->first;
  if (pass == nullptr && input.basic_auth) pass = &input.basic_auth->second;
  if (user != nullptr) out.user = *user;

  const std::string *ip = Find(input.query, "ip");
  // The 0 is a mere placeholder: without a caller address, either ip replaces it or the request is
  // refused below.
  std::uint32_t address = input.caller.value_or(0);
  if (ip != nullptr && !ip->empty()) {
    const auto parsed = ParseIpv4(*ip);
    if (!parsed) return Refuse(out, 400, "ip is not a dotted-decimal IPv4 address");
    address = *parsed;
  } else if (!input.caller) {
    return Refuse(out, 400, "an IPv6 caller must give ip");
  }
  out.address = FormatIpv4(address);

  const std::string *host_name = Find(input.query, "host");
  const std::string *group_name = Find(input.query, "groupname");
  // Equal when both are missing or both are given; either way the target is unclear.
  if ((host_name == nullptr) == (group_name == nullptr)) {
    return Refuse(out, 400, "give exactly one of host and groupname");
  }
  out.name = host_name != nullptr ? *host_name : *group_name;

  // Tested before the account, so a refused client costs no password hashing.
  if (config.RefusesAgent(input.agent)) return Answer(out, kStatusClientDisabled, "client disabled");

  const auto account_it = user != nullptr ? config.accounts.find(*user) : config.accounts.end();
  if (account_it == config.accounts.end()) return Answer(out, kStatusNoUser, "no such user");
  const Account &account = account_it->second;
  // An empty hash or a missing password ends the test before VerifyPassword is called.
  if (account.password_hash.empty() || pass == nullptr || !VerifyPassword(account.password_hash, *pass)) {
    return Answer(out, kStatusBadPassword, "incorrect password");
  }
  // Comes after the password, so only someone who knows it learns of the ban.
  if (account.banned) return Answer(out, kStatusBanned, "account banned");

  const bool private_refused = IsPrivateIpv4(address) && !account.allow_private;
  std::string error;

  if (host_name != nullptr) {
    const std::string name = NormaliseHostName(*host_name);
    const auto host_it = config.hosts.find(name);
    // Another account's host is reported as unknown: its existence is not ours to tell.
    if (host_it == config.hosts.end() || host_it->second.account != account_it->first) {
      return Answer(out, kStatusNoHost, "no such host");
    }
    if (host_it->second.disabled) return Answer(out, kStatusHostDisabled, "host disabled");
    if (host_it->second.redirect) return Answer(out, kStatusWebRedirect, "host is a web redirect");
    if (private_refused) return Answer(out, kStatusPrivateAddress, "private address");
    // An unchanged address is answered without a write to the store.
    if (store.Get(name) == out.address) return Answer(out, kStatusAlreadySet, "already set");
    if (!store.Set({{name, out.address}}, error)) {
      return Refuse(out, 500, "the address could not be stored: " + error);
    }
    return Answer(out, kStatusSet, "set to " + out.address);
  }

  // Unlike host names, group names are matched exactly, case included.
  const auto group_it = config.groups.find(*group_name);
  if (group_it == config.groups.end() || group_it->second.account != account_it->first) {
    return Answer(out, kStatusNoGroup, "no such group");
  }
  if (private_refused) return Answer(out, kStatusPrivateAddress, "private address");
  // Disabled hosts and web redirects of the group are left as they are.
  std::map<std::string, std::string> updates;
  for (const std::string &name : group_it->second.hosts) {
    // at() throws for an unknown name; it relies on the config's rule that each group member is a
    // [host].
    const Host &host = config.hosts.at(name);
    if (host.disabled || host.redirect) continue;
    // With a already at the address, b disabled and c at an old one, only c is collected.
    if (store.Get(name) != out.address) updates[name] = out.address;
  }
  // Also the answer when the group has no hosts or all of them are disabled or redirects.
  if (updates.empty()) return Answer(out, kStatusGroupAlreadySet, "group already set");
  // All changes go to the store in one call, not host by host.
  if (!store.Set(updates, error)) return Refuse(out, 500, "the addresses could not be stored: " + error);
  return Answer(out, kStatusGroupSet, "group set to " + out.address);
}
