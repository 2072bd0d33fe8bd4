// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/update-service/dyndns_handler.h"

#include <arpa/inet.h>

#include <array>
#include <map>
#include <string_view>

#include "tools/update-service/password.h"

namespace {

// Answers one dynamic DNS update request. HandleDyndnsUpdate checks the credentials' presence, the
// addresses, the hostname list, the agent, the account and then each name, and the first failure
// decides the answer. Refuse ends the request with an HTTP error, Every gives all names the same
// line, and otherwise each name gets its own line in request order. New addresses are gathered in
// two maps and reach the store in a single Set at the end. IsConfigurableAnswer says which fixed
// answers a configuration may hold.
constexpr std::array<std::string_view, 9> kAnswerCodes = {"badauth", "!donator", "notfqdn", "nohost", "numhost",
                                                          "abuse",   "badagent", "dnserr",  "911"};
constexpr std::string_view kTextAnswer = "text:";

const std::string *Find(const QueryValues &query, const char *key) {
  const auto it = query.find(key);
  return it == query.end() ? nullptr : &it->second;
}

// The canonical text of an address of the family, or nothing.
std::optional<std::string> Canonical(int family, const std::string &text) {
  // Addresses are compared with the store as text, so each needs a single spelling: 2001:DB8:0::1
  // becomes 2001:db8::1. Sixteen bytes hold either family.
  unsigned char raw[16];
  char out[INET6_ADDRSTRLEN];
  if (inet_pton(family, text.c_str(), raw) != 1) return std::nullopt;
  if (inet_ntop(family, raw, out, sizeof out) == nullptr) return std::nullopt;
  return std::string(out);
}

// Empty pieces are kept so that each still gets an answer line: "a,,b" gives three names, "a,"
// gives two, and an empty text gives one empty name.
std::vector<std::string> SplitNames(const std::string &text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::size_t end = comma == std::string::npos ? text.size() : comma;
    names.push_back(text.substr(start, end - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return names;
}

// A full name: two labels or more of letters, digits, '-' and '_'.
bool IsFullName(const std::string &name) {
  if (name.empty() || name.front() == '.' || name.back() == '.' || name.find('.') == std::string::npos) return false;
  // Dots at either end are refused above; two in a row would hide an empty label in the middle.
  if (name.find("..") != std::string::npos) return false;
  for (char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

// The line a fixed answer gives.
std::string FixedLine(const std::string &answer) {
  if (answer.rfind(kTextAnswer, 0) == 0) return answer.substr(kTextAnswer.size());
  return answer;
}

// "911" starts with a digit but is an answer line, not a status. The rest, such as 401 or 503, go
// to std::stoi in the handler, which relies on the answer being one that IsConfigurableAnswer
// accepts.
bool IsHttpAnswer(const std::string &answer) {
  return !answer.empty() && answer[0] >= '0' && answer[0] <= '9' && answer != "911";
}

DyndnsOutcome &Every(DyndnsOutcome &out, std::size_t count, const std::string &line) {
  out.lines.assign(count, line);
  return out;
}

DyndnsOutcome &Refuse(DyndnsOutcome &out, int http_code, std::string detail) {
  out.http_code = http_code;
  out.detail = std::move(detail);
  return out;
}

// The addresses asked for: A, AAAA or both. Nothing, with why, for a text
// that is no address.
struct Addresses {
  std::string v4, v6;
};

std::optional<Addresses> AskedAddresses(const DyndnsInput &input, std::string &why) {
  Addresses out;
  const std::string *myip = Find(input.query, "myip");
  const std::string *myipv6 = Find(input.query, "myipv6");
  if (myip != nullptr && !myip->empty()) {
    const std::size_t comma = myip->find(',');
    const std::string first = myip->substr(0, comma);
    if (const auto v4 = Canonical(AF_INET, first)) {
      out.v4 = *v4;
    } else if (const auto v6 = Canonical(AF_INET6, first); v6 && comma == std::string::npos) {
      out.v6 = *v6;
    } else {
      why = "myip is not an IPv4 or IPv6 address";
      return std::nullopt;
    }
    if (comma != std::string::npos) {
      // Everything after the first comma has to be one IPv6 address, so a trailing comma or a
      // third address is refused.
      const auto v6 = Canonical(AF_INET6, myip->substr(comma + 1));
      if (!v6) {
        why = "myip's second address is not an IPv6 address";
        return std::nullopt;
      }
      out.v6 = *v6;
    }
  }
  if (myipv6 != nullptr && !myipv6->empty()) {
    const auto v6 = Canonical(AF_INET6, *myipv6);
    // If myip already gave an IPv6 address, a second one is refused even when both are equal.
    if (!v6 || !out.v6.empty()) {
      why = !v6 ? "myipv6 is not an IPv6 address" : "an IPv6 address given twice";
      return std::nullopt;
    }
    out.v6 = *v6;
  }
  // The caller's address is used only when the query names none. It is not passed through
  // Canonical, so it must already have that form to match a stored address.
  if (out.v4.empty() && out.v6.empty()) {
    (input.caller_is_v6 ? out.v6 : out.v4) = input.caller;
  }
  return out;
}

std::string AddressText(const Addresses &addresses) {
  if (addresses.v4.empty()) return addresses.v6;
  if (addresses.v6.empty()) return addresses.v4;
  return addresses.v4 + "," + addresses.v6;
}

}  // namespace

bool IsConfigurableAnswer(const std::string &answer, bool http_allowed) {
  for (std::string_view code : kAnswerCodes) {
    if (answer == code) return true;
  }
  if (answer.rfind(kTextAnswer, 0) == 0) {
    // The text becomes one line of the reply, so a line break inside it would shift the answers of
    // later names. The cast keeps bytes above 0x7f, as in UTF-8, from counting as negative and
    // being refused.
    for (char c : answer) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    return true;
  }
  if (!http_allowed) return false;
  if (answer == "401" || answer == "403") return true;
  return answer.size() == 3 && answer[0] == '5' && answer[1] >= '0' && answer[1] <= '9' && answer[2] >= '0' &&
         answer[2] <= '9';
}

DyndnsOutcome HandleDyndnsUpdate(const ServiceConfig &config, AddressStore &store, const DyndnsInput &input) {
  DyndnsOutcome out;
  if (!input.basic_auth) return Refuse(out, 401, "no Basic authentication");
  // Only a claimed name so far; the outcome carries it even when the password check below fails.
  out.user = input.basic_auth->first;

  std::string why;
  const auto addresses = AskedAddresses(input, why);
  if (!addresses) return Refuse(out, 400, why);
  out.addresses = AddressText(*addresses);

  const std::string *hostname = Find(input.query, "hostname");
  if (hostname == nullptr || hostname->empty()) return Every(out, 1, "notfqdn");
  out.names = *hostname;
  const std::vector<std::string> names = SplitNames(*hostname);

  if (config.RefusesAgent(input.agent)) return Every(out, names.size(), "badagent");
  const auto account_it = config.accounts.find(input.basic_auth->first);
  // An unknown account, one without a password hash and a wrong password all get the same answer,
  // so the client cannot tell which it was.
  if (account_it == config.accounts.end()) return Every(out, names.size(), "badauth");
  const Account &account = account_it->second;
  if (account.password_hash.empty() || !VerifyPassword(account.password_hash, input.basic_auth->second)) {
    return Every(out, names.size(), "badauth");
  }
  // Fixed answers come after the password check and before the ban, so a banned account with a
  // fixed answer gets the fixed one.
  if (IsHttpAnswer(account.answer)) {
    return Refuse(out, std::stoi(account.answer), "the account's fixed answer");
  }
  if (!account.answer.empty()) return Every(out, names.size(), FixedLine(account.answer));
  if (account.banned) return Every(out, names.size(), "abuse");
  if (names.size() > kMaxDyndnsNames) return Every(out, names.size(), "numhost");

  // Names given twice see the first one's change.
  std::map<std::string, std::string> next_v4, next_v6;
  auto current = [&store](const std::map<std::string, std::string> &next, const std::string &name, bool v6) {
    const auto it = next.find(name);
    if (it != next.end()) return it->second;
    return v6 ? store.Get6(name) : store.Get(name);
  };
  // Positions of the lines that say "good", kept because they must be rewritten if storing fails.
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string name = NormaliseHostName(names[i]);
    const auto host_it = config.hosts.find(name);
    std::string line;
    // Ownership is tested before the fixed answer and the disabled flag, so those show only to the
    // account that holds the host.
    if (!IsFullName(name)) {
      line = "notfqdn";
    } else if (host_it == config.hosts.end() || host_it->second.account != account_it->first ||
               host_it->second.redirect) {
      // Another account's host is reported as unknown: its existence is not ours to tell.
      line = "nohost";
    } else if (!host_it->second.answer.empty()) {
      line = FixedLine(host_it->second.answer);
    } else if (host_it->second.disabled) {
      line = "abuse";
    } else {
      // A family that was not asked for counts as unchanged, so an IPv4-only update leaves the
      // stored IPv6 address alone.
      const bool v4_same = addresses->v4.empty() || current(next_v4, name, false) == addresses->v4;
      const bool v6_same = addresses->v6.empty() || current(next_v6, name, true) == addresses->v6;
      if (v4_same && v6_same) {
        line = "nochg " + out.addresses;
      } else {
        line = "good " + out.addresses;
        if (!addresses->v4.empty()) next_v4[name] = addresses->v4;
        if (!addresses->v6.empty()) next_v6[name] = addresses->v6;
        changed.push_back(i);
      }
    }
    out.lines.push_back(line);
  }
  // A request that changes nothing does not touch the file. Set stores all changes or none, so on
  // failure each "good" turns into "911" while the other lines stay as they are.
  if (!changed.empty() && !store.Set(next_v4, why, next_v6)) {
    // The provider's own trouble: the client is to try again later.
    out.detail = "the addresses could not be stored: " + why;
    for (std::size_t i : changed) out.lines[i] = "911";
  }
  return out;
}
